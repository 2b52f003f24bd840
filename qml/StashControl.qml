import QtQuick 2.15
import QtQuick.Controls 2.15
import "Style"
import "fonts/awesome/fontawesome.js" as FontAwesome

// The stash of the head line: a briefcase, with a dot while something is stashed; its
// menu saves, pops or clears.
Item {
    id: stash
    objectName: "headLineStash"
    readonly property bool hasStash: theState.hasStash === true
    enabled: !theState.hasActiveAction
    opacity: enabled ? 1 : 0.5
    activeFocusOnTab: true
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: "Stash"
    Accessible.onPressAction: openMenu()
    Keys.onReturnPressed: openMenu()
    Keys.onEnterPressed: openMenu()
    Keys.onSpacePressed: openMenu()
    FocusFrame {}
    width: content.width
    height: content.height

    function openMenu() { menu.popup(stash, 0, stash.height) }

    TapHandler { onTapped: stash.openMenu() }
    Column {
        id: content
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: icon.implicitWidth
            height: icon.implicitHeight
            FontIcon {
                id: icon
                text: FontAwesome.Icon.briefcase
                size: 18
                color: Colors.brightText
            }
            Rectangle {
                objectName: "stashDot"
                visible: stash.hasStash
                width: 7 * Scaling.dpr
                height: width
                radius: width / 2
                color: "#96ff56"
                x: parent.width - width / 2
                y: -height / 3
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Stash"
            font.pixelSize: 11 * Scaling.dpr
            color: Colors.brightTextOpaque
        }
    }

    ContextMenu {
        id: menu
        objectName: "stashMenu"
        MenuItem {
            objectName: "stashSave"
            text: "Save"
            onTriggered: theState.saveStash()
        }
        MenuItem {
            objectName: "stashPop"
            text: "Pop"
            enabled: stash.hasStash
            onTriggered: theState.popStash()
        }
        MenuItem {
            objectName: "stashClear"
            text: "Clear"
            onTriggered: theState.questionBox("Do you want to clear ALL stashes?", function(yes) {
                if (yes)
                    theState.clearStash()
            })
        }
    }
}
