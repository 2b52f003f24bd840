import QtQuick 2.15
import "Style"

// Asks where to create a new repository ("newRepositoryView": the native side listens to
// its signals while the view is shown).
Item {
    id: view
    signal newRepository(string pathUrl)
    signal cancel()

    readonly property string lastFolder: theState.lastFolder !== undefined ? String(theState.lastFolder) : ""

    onVisibleChanged: {
        if (!visible)
            return
        folder.text = ""
        folder.focusInput()
    }
    function submit() {
        if (folder.pathUrl === "")
            theState.messageBox("Please select a folder where we should create a repository.")
        else
            view.newRepository(folder.pathUrl)
    }
    Keys.onEscapePressed: view.cancel()

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 60 * Scaling.dpr, 720 * Scaling.dpr)
        spacing: 16 * Scaling.dpr
        Text {
            text: "Please select a folder for the repository:"
            font.pixelSize: 20 * Scaling.dpr
            color: Colors.brightText
        }
        FolderSelection {
            id: folder
            width: parent.width
            inputObjectName: "newRepositoryPath"
            selectObjectName: "newRepositorySelect"
            dialogTitle: "Choose a folder for the repository"
            startFolder: view.lastFolder
            onAccepted: view.submit()
        }
        Row {
            anchors.right: parent.right
            spacing: 10 * Scaling.dpr
            GuideButton {
                objectName: "newRepositoryCancel"
                text: "Cancel"
                onClicked: view.cancel()
            }
            GuideButton {
                objectName: "newRepositoryCreate"
                text: "Create Repository"
                guideActive: folder.text !== ""
                onClicked: view.submit()
            }
        }
    }
}
