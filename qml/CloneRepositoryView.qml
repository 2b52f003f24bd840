import QtQuick 2.15
import "Style"

// Asks what to clone and where to ("cloneRepositoryView": the native side listens to its
// signals while the view is shown). Everything is disabled while the clone runs.
Item {
    id: view
    signal cloneRepository(string pathUrl, string cloneAddress)
    signal cancel()

    readonly property string lastFolder: theState.lastFolder !== undefined ? String(theState.lastFolder) : ""

    onVisibleChanged: {
        if (!visible)
            return
        address.text = ""
        folder.setUrl(lastFolder)
        address.forceActiveFocus()
    }
    function submit() {
        if (folder.pathUrl === "")
            theState.messageBox("Please select a folder where we should create a repository.")
        else if (address.text.trim() === "")
            theState.messageBox("Please enter a location to clone from")
        else
            view.cloneRepository(folder.pathUrl, address.text.trim())
    }
    Keys.onEscapePressed: view.cancel()

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 60 * Scaling.dpr, 720 * Scaling.dpr)
        spacing: 16 * Scaling.dpr
        enabled: !theState.refreshing
        Text {
            text: "Enter location to clone from:"
            font.pixelSize: 20 * Scaling.dpr
            color: Colors.brightText
        }
        LineInput {
            id: address
            objectName: "cloneAddress"
            width: parent.width
            defaultText: "https://example.com/project.git"
            accessibleName: "Location to clone from"
            // Return moves on to the folder, which submits.
            onAccepted: folder.focusInput()
        }
        Text {
            text: "Please select a folder to clone into:"
            font.pixelSize: 20 * Scaling.dpr
            color: Colors.brightText
        }
        FolderSelection {
            id: folder
            width: parent.width
            inputObjectName: "clonePath"
            selectObjectName: "cloneSelect"
            dialogTitle: "Choose a folder for the repository"
            startFolder: view.lastFolder
            onAccepted: view.submit()
        }
        Row {
            anchors.right: parent.right
            spacing: 10 * Scaling.dpr
            GuideButton {
                objectName: "cloneCancel"
                text: "Cancel"
                onClicked: view.cancel()
            }
            GuideButton {
                objectName: "cloneStart"
                text: "Clone"
                guideActive: folder.text !== "" && address.text !== ""
                onClicked: view.submit()
            }
        }
    }
}
