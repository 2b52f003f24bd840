import QtQml 2.15
import QtQuick 2.15
import QtQuick.Controls 2.15
import tarnholt 1.0
import "Style"
import "fonts/awesome/fontawesome.js" as FontAwesome

// One changed file of a diff model: its path and counts; opened, the rendered diff.
Column {
    id: delegate
    property var diffModel: null
    property int row: -1
    property string path: ""
    property int insertions: 0
    property int deletions: 0
    property string diff: ""
    property bool open: false
    property bool conflict: false
    property bool submodule: false
    property bool isNew: false
    property int maxChanges: 1
    // The row the keyboard is on in its list.
    property bool marked: false

    function toggle() {
        if (diffModel)
            diffModel.setRoleData(row, DiffModel.DiffModelRoleOpen, !open)
    }
    function openMenu() { fileMenu.createObject(bar, {owner: delegate}).popup(bar, 0, bar.height) }

    spacing: 0

    Rectangle {
        id: bar
        objectName: "diffFile"
        width: delegate.width
        height: 26 * Scaling.dpr
        color: mouse.containsMouse ? "#e2e1e1" : Colors.brightBackground
        radius: 3 * Scaling.dpr
        Accessible.role: Accessible.ListItem
        Accessible.name: delegate.path
        FocusFrame { visible: delegate.marked }

        FontIcon {
            id: openIcon
            anchors.left: parent.left
            anchors.leftMargin: 8 * Scaling.dpr
            anchors.verticalCenter: parent.verticalCenter
            width: 12 * Scaling.dpr
            text: delegate.open ? FontAwesome.Icon.caret_down : FontAwesome.Icon.caret_right
            color: Colors.darkText
            size: 14
        }
        FontIcon {
            id: kindIcon
            anchors.left: openIcon.right
            anchors.leftMargin: 6 * Scaling.dpr
            anchors.verticalCenter: parent.verticalCenter
            text: delegate.conflict ? FontAwesome.Icon.exclamation_triangle
                : delegate.submodule ? FontAwesome.Icon.folder
                : delegate.isNew ? FontAwesome.Icon.plus : FontAwesome.Icon.file_text_o
            color: delegate.conflict ? Colors.redBackground : Colors.darkText
            size: 13
        }
        Text {
            objectName: "diffFilePath"
            anchors.left: kindIcon.right
            anchors.leftMargin: 8 * Scaling.dpr
            anchors.right: counts.left
            anchors.rightMargin: 10 * Scaling.dpr
            anchors.verticalCenter: parent.verticalCenter
            text: delegate.path
            elide: Text.ElideMiddle
            font.pixelSize: 14 * Scaling.dpr
            color: Colors.darkText
        }
        Row {
            id: counts
            anchors.right: parent.right
            anchors.rightMargin: 10 * Scaling.dpr
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6 * Scaling.dpr
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "+" + delegate.insertions
                font.pixelSize: 13 * Scaling.dpr
                color: Colors.greenBorder
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "-" + delegate.deletions
                font.pixelSize: 13 * Scaling.dpr
                color: Colors.redBorder
            }
            // The share of this file in the largest change of the list.
            Row {
                anchors.verticalCenter: parent.verticalCenter
                readonly property real full: 80 * Scaling.dpr
                readonly property real scale: full / Math.max(1, delegate.maxChanges)
                Rectangle {
                    width: Math.min(parent.full, delegate.insertions * parent.scale)
                    height: 8 * Scaling.dpr
                    color: Colors.greenBackground
                }
                Rectangle {
                    width: Math.min(parent.full, delegate.deletions * parent.scale)
                    height: 8 * Scaling.dpr
                    color: Colors.redBackground
                }
            }
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: {
                if (mouse.button === Qt.RightButton)
                    fileMenu.createObject(bar, {owner: delegate}).popup()
                else
                    delegate.toggle()
            }
        }
        Component {
            id: fileMenu
            ContextMenu {
                id: menu
                objectName: "diffFileMenu"
                // The file's row. (Inside a menu, `delegate` names the menu's own property.)
                property Item owner: null
                // A character position in the diff text when opened from there, else -1.
                property int position: -1
                onClosed: destroy()
                MenuItem {
                    objectName: "diffFileCopyName"
                    text: "Copy Filename"
                    onTriggered: clipboard.text = menu.owner.path
                }
                // The configured tools for this file (conflict tools for a conflicted one).
                Instantiator {
                    model: menu.owner.conflict ? theState.conflictToolsModel : theState.fileToolsModel
                    delegate: MenuItem {
                        objectName: "diffFileTool:" + model.toolName
                        text: model.toolName
                        Accessible.name: model.toolName
                        onTriggered: {
                            if (menu.position >= 0 && menu.owner.diffModel)
                                theState.invokeToolPosition(model.toolName, menu.owner.diffModel, menu.owner.row, menu.position)
                            else
                                theState.invokeTool(model.toolName, menu.owner.path)
                        }
                    }
                    onObjectAdded: menu.insertItem(index + 1, object)
                    onObjectRemoved: menu.removeItem(object)
                }
                Clipboard { id: clipboard }
            }
        }
    }
    Loader {
        active: delegate.open
        width: delegate.width
        sourceComponent: Rectangle {
            objectName: "diffText"
            width: delegate.width
            height: diffText.height + 12 * Scaling.dpr
            color: Colors.diffBackground
            TextEdit {
                id: diffText
                objectName: "diffTextBody"
                x: 8 * Scaling.dpr
                y: 6 * Scaling.dpr
                width: parent.width - 16 * Scaling.dpr
                readOnly: true
                text: delegate.diff
                textFormat: TextEdit.RichText
                wrapMode: TextEdit.WrapAnywhere
                font.family: theState.fixedFont()
                font.pixelSize: 13 * Scaling.dpr
                color: Colors.brightText
                // The file's menu, with the tools started at the line under the pointer.
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: fileMenu.createObject(bar, {owner: delegate, position: diffText.positionAt(mouse.x, mouse.y)})
                                   .popup(diffText, mouse.x, mouse.y)
                }
            }
        }
    }
}
