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
    // Opens the menu at (x, y) of `at`. `position` is the character under the pointer in the
    // diff text (-1 from the file's row).
    function openMenu(selectionStart, selectionEnd, position, at, x, y) {
        fileMenu.createObject(bar, { selectionStart: selectionStart, selectionEnd: selectionEnd,
                                     position: position }).popup(at, x, y)
    }

    Rectangle {
        id: bar
        objectName: (fileRow.kind === "staged" ? "stagedFile:" : "commitFile:") + fileRow.path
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
        Keys.onMenuPressed: fileRow.openMenu(-1, -1, -1, bar, 0, bar.height)
        Keys.onUpPressed: fileRow.moveFocus(-1)
        Keys.onDownPressed: fileRow.moveFocus(1)
        FocusFrame { anchors.margins: 0 }

        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: {
                // The row takes the keyboard too (the commit form folds away meanwhile).
                bar.forceActiveFocus(Qt.MouseFocusReason)
                if (mouse.button === Qt.RightButton)
                    fileRow.openMenu(-1, -1, -1, bar, mouse.x, mouse.y)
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
            ContextMenu {
                id: menu
                property int selectionStart: -1
                property int selectionEnd: -1
                property int position: -1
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
                // The configured tools (conflict tools for a conflicted file), at the line
                // under the pointer when opened from the diff.
                Instantiator {
                    model: fileRow.conflict ? theState.conflictToolsModel : theState.fileToolsModel
                    delegate: MenuItem {
                        objectName: "commitFileTool:" + model.toolName
                        text: model.toolName
                        Accessible.name: model.toolName
                        onTriggered: {
                            if (menu.position >= 0)
                                theState.invokeToolPosition(model.toolName, fileRow.diffModel, fileRow.row, menu.position)
                            else
                                theState.invokeTool(model.toolName, fileRow.path)
                        }
                    }
                    onObjectAdded: menu.insertItem(index + 2, object)
                    onObjectRemoved: menu.removeItem(object)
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
                // What is staged may be missing from the working copy; what the working
                // copy shows can only be taken out of it.
                MenuItem {
                    objectName: "menuApplyRange"
                    text: "Apply Range / Line to Working Copy"
                    visible: menu.hasRange && fileRow.kind === "staged"
                    height: visible ? implicitHeight : 0
                    onTriggered: theState.applyRange(fileRow.diffModel, fileRow.row, menu.selectionStart,
                                                     menu.selectionEnd, false, false)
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
                objectName: (fileRow.kind === "staged" ? "stagedDiff:" : "fileDiff:") + fileRow.path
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
                Keys.onMenuPressed: fileRow.openMenu(selectionStart, selectionEnd, cursorPosition, diffText,
                                                     cursorRectangle.x, cursorRectangle.y + cursorRectangle.height)
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: fileRow.openMenu(diffText.selectionStart, diffText.selectionEnd,
                                                diffText.positionAt(mouse.x, mouse.y), diffText, mouse.x, mouse.y)
                }
            }
        }
    }
}
