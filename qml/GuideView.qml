import QtQuick 2.15
import "Style"
import "fonts/awesome/fontawesome.js" as FontAwesome

// First steps: create, clone or open a repository.
Item {
    id: guide
    readonly property real buttonWidth: Math.min(260 * Scaling.dpr, (width - 80 * Scaling.dpr) / 3)
    // The three as tall as the tallest (a caption may take two lines in a narrow window).
    readonly property real buttonHeight: Math.max(newButton.implicitHeight, cloneButton.implicitHeight,
                                                  openButton.implicitHeight)

    function has(name) { return typeof theState[name] === "function" }

    Column {
        anchors.centerIn: parent
        spacing: 30 * Scaling.dpr
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Welcome to ...\nyou can now start by:"
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 24 * Scaling.dpr
            color: Colors.brightText
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20 * Scaling.dpr
            GuideButton {
                id: newButton
                objectName: "guideNewRepository"
                visible: guide.has("startCreateNewRepository")
                width: guide.buttonWidth
                height: guide.buttonHeight
                vertical: true
                text: "Creating a new repository"
                icon: FontAwesome.Icon.plus_square_o
                iconSize: 200 * 0.6
                enabled: !theState.hasActiveAction
                onClicked: theState.startCreateNewRepository()
            }
            GuideButton {
                id: cloneButton
                objectName: "guideCloneRepository"
                visible: guide.has("startCloneFromServer")
                width: guide.buttonWidth
                height: guide.buttonHeight
                vertical: true
                text: "Cloning from a server"
                icon: FontAwesome.Icon.cloud_download
                iconSize: 200 * 0.6
                enabled: !theState.hasActiveAction
                onClicked: theState.startCloneFromServer()
            }
            GuideButton {
                id: openButton
                objectName: "guideOpenRepository"
                visible: guide.has("startAddLocalRepository")
                width: guide.buttonWidth
                height: guide.buttonHeight
                vertical: true
                text: "Opening an existing repository"
                icon: FontAwesome.Icon.folder_open_o
                iconSize: 200 * 0.6
                enabled: !theState.hasActiveAction
                onClicked: theState.startAddLocalRepository()
            }
        }
    }
}
