import QtQuick 2.15
import "Style"

// A folder path with a "Select" button that opens the folder dialog. `pathUrl` is the
// chosen folder as a file URL, also when the path was typed.
Row {
    id: selection
    property alias text: pathInput.text
    property string dialogTitle: ""
    property string startFolder: ""
    property alias inputObjectName: pathInput.objectName
    property alias selectObjectName: selectButton.objectName
    readonly property string pathUrl: urlOf(pathInput.text)
    spacing: 10 * Scaling.dpr
    // Return in the path field.
    signal accepted()

    function focusInput() { pathInput.forceActiveFocus() }

    // The same form QUrl::fromLocalFile() gives, so typed and chosen folders compare equal.
    function urlOf(path) {
        if (path === "")
            return ""
        if (path.indexOf("file:") === 0)
            return path
        var encoded = path.replace(/%/g, "%25").replace(/#/g, "%23").replace(/\?/g, "%3F")
        return (encoded.charAt(0) === "/" ? "file://" : "file:///") + encoded
    }
    function setUrl(url) {
        pathInput.text = url === "" ? "" : theState.localPathFromUrl(url)
    }

    LineInput {
        id: pathInput
        width: selection.width - selectButton.width - selection.spacing
        height: selectButton.height
        defaultText: "Folder"
        accessibleName: selection.dialogTitle !== "" ? selection.dialogTitle : defaultText
        onAccepted: selection.accepted()
    }
    GuideButton {
        id: selectButton
        text: "Select"
        Accessible.name: "Select folder"
        width: 110 * Scaling.dpr
        onClicked: dialogLoader.active = true
    }
    Loader {
        id: dialogLoader
        active: false
        sourceComponent: Component {
            FolderDialog {
                title: selection.dialogTitle
                folder: selection.startFolder
                Component.onCompleted: open()
                onAccepted: {
                    selection.setUrl(String(fileUrl))
                    dialogLoader.active = false
                }
                onRejected: dialogLoader.active = false
            }
        }
    }
}
