import QtQuick 2.15
import QtQuick.Controls 2.15
import tarnholt 1.0
import "Style"
import "fonts/awesome/fontawesome.js" as FontAwesome

// One changed file in the commit view: its checker (check box, or plus / minus in the
// staging area), path and counts, its menu, and, opened, the diff with range operations.
Column {
    id: fileRow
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
    // Up and Down ask the list for the file above or below.
    signal moveFocus(int step)

    function focusBar() { bar.forceActiveFocus(Qt.TabFocusReason) }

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
    // Asked from here, not from the menu: the menu is gone when the answer comes.
    function askRevert(start, end) {
        var model = diffModel
        var index = row
        theState.questionBox("Sure?", "Do you want to DELETE the changes in the selection?",
                             function(yes) { if (yes) theState.applyRange(model, index, start, end, true, false) })
    }
    // At the pointer, or below `atItem` when the keyboard asks.
    function openMenu(selectionStart, selectionEnd, atItem) {
        var menu = fileMenu.createObject(bar, { selectionStart: selectionStart, selectionEnd: selectionEnd })
        if (atItem)
            menu.popup(atItem, 0, atItem.height)
        else
            menu.popup()
    }

    Rectangle {
        id: bar
        objectName: "commitFile:" + fileRow.path
        width: fileRow.width
        height: 26 * Scaling.dpr
        color: mouse.containsMouse ? "#e2e1e1" : Colors.brightBackground
        radius: 3 * Scaling.dpr
        activeFocusOnTab: true
        Accessible.role: Accessible.ListItem
        Accessible.name: fileRow.path
        Accessible.description: "Return opens the diff, Space stages, the menu key opens the file's menu"
        Keys.onReturnPressed: fileRow.toggleOpen()
        Keys.onEnterPressed: fileRow.toggleOpen()
        Keys.onSpacePressed: fileRow.toggleChecker()
        Keys.onMenuPressed: fileRow.openMenu(-1, -1, bar)
        Keys.onUpPressed: fileRow.moveFocus(-1)
        Keys.onDownPressed: fileRow.moveFocus(1)
        FocusFrame { anchors.margins: 0 }

        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: {
                if (mouse.button === Qt.RightButton)
                    fileRow.openMenu(-1, -1)
                else
                    fileRow.toggleOpen()
            }
        }
        FontIcon {
            id: checker
            objectName: "fileChecker:" + fileRow.path
            anchors.left: parent.left
            anchors.leftMargin: 6 * Scaling.dpr
            anchors.verticalCenter: parent.verticalCenter
            width: 20 * Scaling.dpr
            height: parent.height
            size: 15
            color: fileRow.kind === "workdir" ? Colors.greenBorder
                 : fileRow.kind === "staged" ? Colors.redBorder : Colors.darkText
            text: fileRow.kind === "workdir" ? FontAwesome.Icon.plus
                : fileRow.kind === "staged" ? FontAwesome.Icon.minus
                : fileRow.checked === 1 ? FontAwesome.Icon.check_square_o
                : fileRow.checked === -1 ? FontAwesome.Icon.minus_square_o : FontAwesome.Icon.square_o
            Accessible.role: Accessible.Button
            Accessible.name: (fileRow.kind === "staged" ? "Unstage " : "Stage ") + fileRow.path
            MouseArea {
                anchors.fill: parent
                enabled: fileRow.idle
                onClicked: fileRow.toggleChecker()
            }
        }
        FontIcon {
            id: kindIcon
            anchors.left: checker.right
            anchors.leftMargin: 4 * Scaling.dpr
            anchors.verticalCenter: parent.verticalCenter
            text: fileRow.conflict ? FontAwesome.Icon.exclamation_triangle
                : fileRow.open ? FontAwesome.Icon.caret_down : FontAwesome.Icon.caret_right
            color: fileRow.conflict ? Colors.redBackground : Colors.darkText
            size: 13
        }
        Text {
            anchors.left: kindIcon.right
            anchors.leftMargin: 8 * Scaling.dpr
            anchors.right: counts.left
            anchors.rightMargin: 10 * Scaling.dpr
            anchors.verticalCenter: parent.verticalCenter
            text: fileRow.path + (fileRow.isNew ? "  (new)" : "")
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
            Text { text: "+" + fileRow.insertions; font.pixelSize: 13 * Scaling.dpr; color: Colors.greenBorder }
            Text { text: "-" + fileRow.deletions; font.pixelSize: 13 * Scaling.dpr; color: Colors.redBorder }
        }

        Component {
            id: fileMenu
            Menu {
                id: menu
                property int selectionStart: -1
                property int selectionEnd: -1
                readonly property bool hasRange: selectionStart >= 0 && selectionEnd > selectionStart
                title: fileRow.path
                onClosed: destroy()
                MenuItem {
                    objectName: "menuCopyFilename"
                    text: "Copy Filename"
                    onTriggered: clipboard.text = fileRow.path
                }
                MenuItem {
                    objectName: "menuDiscard"
                    text: "Discard Changes"
                    enabled: fileRow.idle && fileRow.kind !== "staged"
                    onTriggered: theState.discardChangesSafe(fileRow.path, fileRow.kind === "workdir")
                }
                MenuItem {
                    objectName: "menuStageRange"
                    text: "Stage Range / Line to Commit"
                    visible: menu.hasRange && fileRow.kind !== "staged"
                    height: visible ? implicitHeight : 0
                    onTriggered: theState.applyRange(fileRow.diffModel, fileRow.row, menu.selectionStart,
                                                     menu.selectionEnd, false, true)
                }
                MenuItem {
                    objectName: "menuUnstageRange"
                    text: "Unstage Range / Line from Commit"
                    visible: menu.hasRange && fileRow.kind === "staged"
                    height: visible ? implicitHeight : 0
                    onTriggered: theState.applyRange(fileRow.diffModel, fileRow.row, menu.selectionStart,
                                                     menu.selectionEnd, true, true)
                }
                MenuItem {
                    objectName: "menuRevertRange"
                    text: "Revert Range / Line in Working Copy"
                    visible: menu.hasRange && fileRow.kind !== "staged"
                    height: visible ? implicitHeight : 0
                    onTriggered: fileRow.askRevert(menu.selectionStart, menu.selectionEnd)
                }
                Clipboard { id: clipboard }
            }
        }
    }
    Loader {
        active: fileRow.open
        width: fileRow.width
        sourceComponent: Rectangle {
            width: fileRow.width
            height: diffText.contentHeight + 12 * Scaling.dpr
            color: Colors.diffBackground
            TextEdit {
                id: diffText
                objectName: "fileDiff:" + fileRow.path
                x: 8 * Scaling.dpr
                y: 6 * Scaling.dpr
                width: parent.width - 16 * Scaling.dpr
                text: fileRow.diff
                textFormat: TextEdit.RichText
                readOnly: true
                selectByMouse: true
                persistentSelection: true
                // Shift and the arrow keys select a range, as the mouse does.
                selectByKeyboard: true
                activeFocusOnTab: true
                wrapMode: TextEdit.NoWrap
                font.family: theState.fixedFont()
                font.pixelSize: 13 * Scaling.dpr
                color: Colors.brightText
                selectionColor: "#2a6fd6"
                Accessible.role: Accessible.EditableText
                Accessible.name: "Diff of " + fileRow.path
                Keys.onMenuPressed: fileRow.openMenu(selectionStart, selectionEnd, diffText)
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: fileRow.openMenu(diffText.selectionStart, diffText.selectionEnd)
                }
            }
        }
    }
}
