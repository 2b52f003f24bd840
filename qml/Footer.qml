import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "Style"
import "fonts/awesome/fontawesome.js" as FontAwesome

// The bottom strip: the status line, the version number and the help switch; when open,
// the built-in terminal of the selected repository below them.
Rectangle {
    id: footer
    property bool open: false
    readonly property real barHeight: 40 * Scaling.dpr
    readonly property var repositoryModel: typeof theRepositoryModel !== "undefined" ? theRepositoryModel : null
    readonly property bool canToggle: theState.hasConsole && repositoryModel !== null && repositoryModel.hasSelection
    property Item terminal: null
    readonly property bool terminalFocused: terminal !== null && terminal.activeFocus
    signal toggleHelp()
    signal toggleOpen()

    function clearVersionSelection() { version.deselect() }

    color: barMouse.containsMouse ? Qt.darker(Colors.footer, 1.1) : Colors.footer
    border.width: terminal !== null && terminal.activeFocus ? 1 : 0
    border.color: Colors.darkText

    // The terminal of the selected repository: the one the model keeps, or a new one.
    function showTerminal() {
        if (!open || repositoryModel === null || !repositoryModel.hasSelection)
            return
        var wanted = repositoryModel.terminal
        if (terminal !== null && terminal !== wanted) {
            terminal.visible = false
            terminal.enabled = false
        }
        if (!wanted) {
            var component = Qt.createComponent("Terminal.qml")
            if (component.status !== Component.Ready)
                return
            wanted = component.createObject(terminalArea)
            if (!wanted)
                return
            // Laid out before the shell starts, so the shell learns its real size first.
            wanted.anchors.fill = terminalArea
            if (typeof wanted.start === "function" && repositoryModel.repository)
                wanted.start(repositoryModel.repository.path)
            repositoryModel.terminal = wanted
        }
        wanted.parent = terminalArea
        wanted.anchors.fill = terminalArea
        wanted.visible = true
        wanted.enabled = true
        terminal = wanted
        // Once the terminal area is shown (an item under a hidden parent takes no focus).
        Qt.callLater(footer.focusTerminal)
    }
    // Closing gives the keyboard back to the window, so its shortcuts apply again.
    function focusTerminal() {
        if (open && terminal !== null && terminal.visible)
            terminal.forceActiveFocus()
    }
    onOpenChanged: open ? showTerminal() : footer.forceActiveFocus()
    Component.onCompleted: showTerminal()
    // A view that took the focus and was hidden leaves nothing focused: the open terminal
    // takes the keyboard then.
    Connections {
        target: footer.Window.window
        function onActiveFocusItemChanged() {
            if (footer.Window.window.activeFocusItem === null)
                Qt.callLater(footer.focusTerminal)
        }
        function onActiveChanged() {
            if (footer.Window.window.active && footer.Window.window.activeFocusItem === null)
                Qt.callLater(footer.focusTerminal)
        }
    }
    Connections {
        target: footer.repositoryModel
        ignoreUnknownSignals: true
        function onTerminalChanged() { footer.showTerminal() }
    }

    Item {
        id: bar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: footer.barHeight

        MouseArea {
            id: barMouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: footer.clearVersionSelection()
        }
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 12 * Scaling.dpr
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10 * Scaling.dpr
            IconButton {
                objectName: "terminalToggle"
                anchors.verticalCenter: parent.verticalCenter
                text: footer.open ? FontAwesome.Icon.caret_down : FontAwesome.Icon.caret_right
                color: footer.canToggle ? Colors.darkText : Colors.greyedText
                size: 16
                name: footer.open ? "Close the terminal" : "Open the terminal"
                enabled: footer.canToggle
                onClicked: footer.toggleOpen()
            }
            Text {
                objectName: "statusLine"
                anchors.verticalCenter: parent.verticalCenter
                text: theState.statusLine
                font.pixelSize: 16 * Scaling.dpr
                color: Colors.darkText
                elide: Text.ElideRight
                Accessible.role: Accessible.StatusBar
                Accessible.name: text
                width: Math.min(implicitWidth, bar.width - versionRow.width - 80 * Scaling.dpr)
            }
        }
        MouseArea {
            objectName: "terminalToggleArea"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: bar.width / 2
            enabled: footer.canToggle
            cursorShape: Qt.PointingHandCursor
            onClicked: footer.toggleOpen()
        }
        Row {
            id: versionRow
            anchors.right: parent.right
            anchors.rightMargin: 12 * Scaling.dpr
            anchors.verticalCenter: parent.verticalCenter
            spacing: 14 * Scaling.dpr
            TextEdit {
                id: version
                objectName: "versionString"
                anchors.verticalCenter: parent.verticalCenter
                text: theState.versionString
                readOnly: true
                selectByMouse: true
                font.pixelSize: 12 * Scaling.dpr
                color: Colors.greyedText
                selectionColor: Colors.greenBackgroundLight
                // Reached by Tab; its menu (Copy) opens with the menu key.
                activeFocusOnTab: true
                Accessible.role: Accessible.EditableText
                Accessible.readOnly: true
                Accessible.name: "Version " + text
                Keys.onMenuPressed: versionMenu.createObject(version).popup(version, 0, version.height)
                FocusFrame {}
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: versionMenu.createObject(version).popup()
                }
                Component {
                    id: versionMenu
                    ContextMenu {
                        onClosed: destroy()
                        MenuItem { text: "Copy"; onTriggered: theState.copyVersionString2Clipboard() }
                    }
                }
            }
            IconButton {
                objectName: "helpIcon"
                anchors.verticalCenter: parent.verticalCenter
                text: FontAwesome.Icon.question_circle
                size: 20
                color: Colors.darkText
                name: "Help"
                onClicked: footer.toggleHelp()
            }
        }
    }
    Item {
        id: terminalArea
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 1
        visible: footer.open
        clip: true
    }
}
