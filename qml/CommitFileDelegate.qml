import QtQuick 2.15
import QtQuick.Controls 2.15
import tarnholt 1.0
import "Style"
import "fonts/awesome/fontawesome.js" as FontAwesome

// One changed file in the commit view: its checker (check box, or plus / minus in the
// staging area), path and counts, its menu, and, opened, the diff with range operations.
Column {
    id: delegate
    // "plain" (working tree against HEAD), "workdir" (against the index) or "staged".
    property string kind: "plain"
    property var diffModel: null
    property int row: -1
    property string path: ""
    property int insertions: 0
    property int deletions: 0
    property string diff: ""
    property bool open: false
    property int checked: 0
    property bool conflict: false
    property bool isNew: false
    property int maxChanges: 1
    readonly property int roleOpen: 258
    readonly property bool idle: !theState.hasActiveAction

    function toggleChecker() {
        if (!idle)
            return
        if (kind === "workdir")
            theState.onClickedDiffStageModel(diffModel, row)
        else if (kind === "staged")
            theState.onClickedDiffUnStageModel(diffModel, row)
        else
            theState.onClickedDiffChecker(row)
    }
    function toggleOpen() { diffModel.setRoleData(row, roleOpen, !open) }
    function openMenu(selectionStart, selectionEnd) {
        fileMenu.createObject(bar, { selectionStart: selectionStart, selectionEnd: selectionEnd }).popup()
    }

    Rectangle {
        id: bar
        objectName: "commitFile:" + delegate.path
        width: delegate.width
        height: 26 * Scaling.dpr
        color: mouse.containsMouse ? "#e2e1e1" : Colors.brightBackground
        radius: 3 * Scaling.dpr
        border.color: activeFocus ? "#2a6fd6" : "transparent"
        border.width: 2 * Scaling.dpr
        activeFocusOnTab: true
        Accessible.role: Accessible.ListItem
        Accessible.name: delegate.path
        Keys.onReturnPressed: delegate.toggleOpen()
        Keys.onSpacePressed: delegate.toggleChecker()
        Keys.onMenuPressed: delegate.openMenu(-1, -1)

        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: {
                if (mouse.button === Qt.RightButton)
                    delegate.openMenu(-1, -1)
                else
                    delegate.toggleOpen()
            }
        }
        FontIcon {
            id: checker
            objectName: "fileChecker:" + delegate.path
            anchors.left: parent.left
            anchors.leftMargin: 6 * Scaling.dpr
            anchors.verticalCenter: parent.verticalCenter
            width: 20 * Scaling.dpr
            height: parent.height
            size: 15
            color: delegate.kind === "workdir" ? Colors.greenBorder
                 : delegate.kind === "staged" ? Colors.redBorder : Colors.darkText
            text: delegate.kind === "workdir" ? FontAwesome.Icon.plus
                : delegate.kind === "staged" ? FontAwesome.Icon.minus
                : delegate.checked === 1 ? FontAwesome.Icon.check_square_o
                : delegate.checked === -1 ? FontAwesome.Icon.minus_square_o : FontAwesome.Icon.square_o
            Accessible.role: Accessible.Button
            Accessible.name: (delegate.kind === "staged" ? "Unstage " : "Stage ") + delegate.path
            MouseArea {
                anchors.fill: parent
                enabled: delegate.idle
                onClicked: delegate.toggleChecker()
            }
        }
        FontIcon {
            id: kindIcon
            anchors.left: checker.right
            anchors.leftMargin: 4 * Scaling.dpr
            anchors.verticalCenter: parent.verticalCenter
            text: delegate.conflict ? FontAwesome.Icon.exclamation_triangle
                : delegate.open ? FontAwesome.Icon.caret_down : FontAwesome.Icon.caret_right
            color: delegate.conflict ? Colors.redBackground : Colors.darkText
            size: 13
        }
        Text {
            anchors.left: kindIcon.right
            anchors.leftMargin: 8 * Scaling.dpr
            anchors.right: counts.left
            anchors.rightMargin: 10 * Scaling.dpr
            anchors.verticalCenter: parent.verticalCenter
            text: delegate.path + (delegate.isNew ? "  (new)" : "")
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
            Text { text: "+" + delegate.insertions; font.pixelSize: 13 * Scaling.dpr; color: Colors.greenBorder }
            Text { text: "-" + delegate.deletions; font.pixelSize: 13 * Scaling.dpr; color: Colors.redBorder }
        }

        Component {
            id: fileMenu
            Menu {
                id: menu
                property int selectionStart: -1
                property int selectionEnd: -1
                readonly property bool hasRange: selectionStart >= 0 && selectionEnd > selectionStart
                title: delegate.path
                onClosed: destroy()
                MenuItem {
                    objectName: "menuCopyFilename"
                    text: "Copy Filename"
                    onTriggered: clipboard.text = delegate.path
                }
                MenuItem {
                    objectName: "menuDiscard"
                    text: "Discard Changes"
                    enabled: delegate.idle && delegate.kind !== "staged"
                    onTriggered: theState.discardChangesSafe(delegate.path, delegate.kind === "workdir")
                }
                MenuItem {
                    objectName: "menuStageRange"
                    text: "Stage Range / Line to Commit"
                    visible: menu.hasRange && delegate.kind !== "staged"
                    height: visible ? implicitHeight : 0
                    onTriggered: theState.applyRange(delegate.diffModel, delegate.row, menu.selectionStart,
                                                     menu.selectionEnd, false, true)
                }
                MenuItem {
                    objectName: "menuUnstageRange"
                    text: "Unstage Range / Line from Commit"
                    visible: menu.hasRange && delegate.kind === "staged"
                    height: visible ? implicitHeight : 0
                    onTriggered: theState.applyRange(delegate.diffModel, delegate.row, menu.selectionStart,
                                                     menu.selectionEnd, true, true)
                }
                MenuItem {
                    objectName: "menuRevertRange"
                    text: "Revert Range / Line in Working Copy"
                    visible: menu.hasRange && delegate.kind !== "staged"
                    height: visible ? implicitHeight : 0
                    onTriggered: {
                        var start = menu.selectionStart
                        var end = menu.selectionEnd
                        var model = delegate.diffModel
                        var row = delegate.row
                        theState.questionBox("Sure?", "Do you want to DELETE the changes in the selection?",
                                             function(yes) { if (yes) theState.applyRange(model, row, start, end, true, false) })
                    }
                }
                Clipboard { id: clipboard }
            }
        }
    }
    Loader {
        active: delegate.open
        width: delegate.width
        sourceComponent: Rectangle {
            width: delegate.width
            height: diffText.contentHeight + 12 * Scaling.dpr
            color: Colors.diffBackground
            TextEdit {
                id: diffText
                objectName: "fileDiff:" + delegate.path
                x: 8 * Scaling.dpr
                y: 6 * Scaling.dpr
                width: parent.width - 16 * Scaling.dpr
                text: delegate.diff
                textFormat: TextEdit.RichText
                readOnly: true
                selectByMouse: true
                persistentSelection: true
                activeFocusOnTab: true
                wrapMode: TextEdit.NoWrap
                font.family: theState.fixedFont()
                font.pixelSize: 13 * Scaling.dpr
                color: Colors.brightText
                selectionColor: "#2a6fd6"
                Accessible.role: Accessible.EditableText
                Accessible.name: "Diff of " + delegate.path
                Keys.onMenuPressed: delegate.openMenu(selectionStart, selectionEnd)
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: delegate.openMenu(diffText.selectionStart, diffText.selectionEnd)
                }
            }
        }
    }
}
