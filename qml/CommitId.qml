import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import tarnholt 1.0
import "Style"

// A commit's short id with its menu ("Commit ID"); entries whose operation the program
// does not offer are left out.
Text {
    id: commitId
    property string title: ""
    font.family: theState.fixedFont()
    font.pixelSize: 13 * Scaling.dpr
    color: Colors.darkText

    function startCommitFor(type) {
        var title = type + "! " + commitId.title
        var start = function() {
            theState.commitTitle = title
            theState.onStartCommit()
        }
        if (theState.commitTitle === "") {
            start()
            return
        }
        theState.questionBox("Sure?", "The commit title / body form is not " + "empty, are you sure you want to "
                             + "replace it with the " + type + " text?", function(yes) { if (yes) start() })
    }

    Accessible.role: Accessible.ButtonMenu
    Accessible.name: "Commit ID " + text
    function openMenu() { menu.createObject(commitId).popup(commitId, 0, commitId.height) }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onClicked: menu.createObject(commitId).popup()
    }
    Component {
        id: menu
        ContextMenu {
            title: "Commit ID"
            onClosed: destroy()
            MenuItem { text: "Copy"; onTriggered: clipboard.text = commitId.text }
            MenuItem { text: "Copy commit summary"; onTriggered: clipboard.text = commitId.text + " " + commitId.title }
            // Branches from a commit.
            MenuItem {
                objectName: "commitIdCheckout"
                text: "Checkout"
                enabled: !theState.hasActiveAction
                onTriggered: theState.onStartSwitchBranchName(commitId.text)
            }
            MenuItem {
                objectName: "commitIdCherryPick"
                text: "Cherry pick commit"
                enabled: !theState.hasActiveAction
                onTriggered: theState.onStartCherryPick(commitId.text)
            }
            MenuItem {
                objectName: "commitIdStartNew"
                text: "Start new branch / version from here ..."
                enabled: !theState.hasActiveAction
                onTriggered: commitId.Window.window.switchBranchPopup.openFrom(commitId.text)
            }
            Clipboard { id: clipboard }

            // Commit workflow: a fixup or squash commit for this one.
            MenuItem {
                objectName: "startFixupCommit"
                text: "Start fixup commit"
                visible: typeof theState.onStartCommit === "function"
                height: visible ? implicitHeight : 0
                onTriggered: commitId.startCommitFor("fixup")
            }
            MenuItem {
                objectName: "startSquashCommit"
                text: "Start squash commit"
                visible: typeof theState.onStartCommit === "function"
                height: visible ? implicitHeight : 0
                onTriggered: commitId.startCommitFor("squash")
            }
        }
    }
}
