import QtQuick 2.15
import QtQuick.Controls 2.15 as C2
import Term 1.0 as Term

// The terminal view: text segments, cursors and the selection of one Screen, following the
// end of the output unless the user scrolls back.
Term.TerminalScreen {
    id: root
    focus: true

    property font font: Qt.font({ family: Qt.platform.os === "osx" ? "menlo"
                                          : Qt.platform.os === "linux" ? "monospace" : "Courier New",
                                  pointSize: 10 })
    readonly property real fontWidth: Math.max(1, metrics.advanceWidth)
    readonly property real fontHeight: Math.max(1, metrics.height)
    property bool followEnd: true

    TextMetrics { id: metrics; font: root.font; text: "B" }

    // An item without room for a cell (not laid out yet, or folded away) keeps the size it
    // has: a shell told its terminal is one cell wide lays out its prompt for that, and may
    // not draw it again when the real size follows.
    function updateSize() {
        var columns = Math.floor(width / fontWidth)
        var lines = Math.floor(height / fontHeight)
        if (columns < 1 || lines < 1)
            return
        screen.width = columns
        screen.height = lines
    }
    onWidthChanged: updateSize()
    onHeightChanged: updateSize()
    onFontWidthChanged: updateSize()
    onFontHeightChanged: updateSize()
    onActiveFocusChanged: if (activeFocus) Qt.inputMethod.show()

    property var textComponent: Qt.createComponent("qrc:/Text.qml")
    property var cursorComponent: Qt.createComponent("qrc:/Cursor.qml")

    Connections {
        target: root.screen
        function onTextCreated(text) {
            root.textComponent.createObject(textLayer, { objectHandle: text, font: root.font,
                                                         screenBackground: Qt.binding(function() { return root.screen.defaultBackgroundColor }),
                                                         fontWidth: Qt.binding(function() { return root.fontWidth }),
                                                         fontHeight: Qt.binding(function() { return root.fontHeight }) })
        }
        function onCursorCreated(cursor) {
            root.cursorComponent.createObject(cursorLayer, { objectHandle: cursor,
                                                             fontWidth: Qt.binding(function() { return root.fontWidth }),
                                                             fontHeight: Qt.binding(function() { return root.fontHeight }) })
        }
        function onFlash() { flashAnimation.restart() }
        function onRequestWidthChange(columns) { root.width = columns * root.fontWidth }
        function onRequestHeightChange(lines) { root.height = lines * root.fontHeight }
    }

    Rectangle {
        anchors.fill: parent
        color: root.screen.defaultBackgroundColor
    }

    // Lines that left a full scrollback: a view scrolled back stays on the text it shows.
    onLinesDropped: {
        if (!root.followEnd)
            flick.scrollTo(flick.contentY - count * root.fontHeight)
    }

    onKeySent: {
        followEnd = true
        flick.toEnd()
    }

    Flickable {
        id: flick
        objectName: "terminalFlick"
        width: Math.floor(root.width / root.fontWidth) * root.fontWidth
        height: Math.floor(root.height / root.fontHeight) * root.fontHeight
        clip: true
        contentWidth: width
        contentHeight: root.screen.contentHeight * root.fontHeight
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        // The mouse selects; the wheel and the scroll bar scroll.
        interactive: false

        function endY() { return Math.max(0, contentHeight - height) }
        function toEnd() { contentY = endY() }
        // Scrolls by hand: the view stays there until the user returns to the end.
        function scrollTo(y) {
            contentY = Math.max(0, Math.min(endY(), y))
            root.followEnd = contentY >= endY() - root.fontHeight / 2
            if (!root.followEnd)
                root.screen.ensureVisiblePages(Math.floor(contentY / root.fontHeight))
        }
        onHeightChanged: if (root.followEnd) toEnd()
        onContentHeightChanged: if (root.followEnd) toEnd()

        Item { id: textLayer; width: flick.contentWidth; height: flick.contentHeight }
        Selection {
            selection: root.screen.selection
            fontWidth: root.fontWidth
            fontHeight: root.fontHeight
            columns: root.screen.width
        }
        Item { id: cursorLayer; width: flick.contentWidth; height: flick.contentHeight }

        MouseArea {
            id: mouseArea
            objectName: "terminalMouse"
            width: flick.contentWidth
            height: flick.contentHeight
            acceptedButtons: Qt.LeftButton | Qt.MiddleButton | Qt.RightButton
            property int pressColumn: 0
            property int pressLine: 0
            property bool selecting: false
            property bool moved: false
            property bool reporting: false
            property real lastX: 0
            property real lastY: 0
            property double doubleClickTime: 0
            function buttonCode(button) {
                return button === Qt.LeftButton ? 0 : button === Qt.MiddleButton ? 1 : 2
            }
            // Selections are made of whole cells: the one pressed and the one under the mouse,
            // both included, whichever comes first.
            function cellOf(x, y) {
                return { column: charOf(x),
                         line: Math.max(0, Math.min(root.screen.contentHeight - 1, Math.floor(y / root.fontHeight))) }
            }
            function charOf(x) { return Math.max(0, Math.min(root.screen.width - 1, Math.floor(x / root.fontWidth))) }
            function extendTo(x, y) {
                var cell = cellOf(x, y)
                var before = pressLine < cell.line || (pressLine === cell.line && pressColumn <= cell.column)
                if (before)
                    root.screen.selection.setRange(pressColumn, pressLine, cell.column + 1, cell.line)
                else
                    root.screen.selection.setRange(cell.column, cell.line, pressColumn + 1, pressLine)
            }
            onPressed: {
                root.forceActiveFocus()
                lastX = mouse.x
                lastY = mouse.y
                moved = false
                reporting = root.mouseEvent(Term.TerminalScreen.MousePress, buttonCode(mouse.button),
                                            charOf(mouse.x), Math.floor(mouse.y / root.fontHeight), mouse.modifiers)
                if (reporting)
                    return
                if (mouse.button === Qt.MiddleButton) {
                    root.screen.selection.pasteFromSelection()
                    return
                }
                if (mouse.button !== Qt.LeftButton)
                    return
                // A third click soon after a double click takes the whole line.
                if (Date.now() - doubleClickTime < 400) {
                    doubleClickTime = 0
                    root.selectLine(Math.floor(mouse.y / root.fontHeight))
                    root.screen.selection.sendToSelection()
                    selecting = false
                    moved = true
                    return
                }
                var cell = cellOf(mouse.x, mouse.y)
                pressColumn = cell.column
                pressLine = cell.line
                selecting = true
            }
            onPositionChanged: {
                lastX = mouse.x
                lastY = mouse.y
                if (reporting) {
                    root.mouseEvent(Term.TerminalScreen.MouseMove, buttonCode(mouse.button), charOf(mouse.x),
                                    Math.floor(mouse.y / root.fontHeight), mouse.modifiers)
                    return
                }
                if (!selecting)
                    return
                moved = true
                extendTo(mouse.x, mouse.y)
            }
            onReleased: {
                if (reporting) {
                    reporting = false
                    root.mouseEvent(Term.TerminalScreen.MouseRelease, buttonCode(mouse.button), charOf(mouse.x),
                                    Math.floor(mouse.y / root.fontHeight), mouse.modifiers)
                    return
                }
                if (!selecting)
                    return
                selecting = false
                if (moved) {
                    extendTo(mouse.x, mouse.y)
                    root.screen.selection.sendToSelection()
                } else {
                    // A plain click (not the end of a drag) clears the selection.
                    root.screen.selection.setRange(0, 0, 0, 0)
                }
            }
            onCanceled: { selecting = false; reporting = false }
            onDoubleClicked: {
                if (reporting || mouse.button !== Qt.LeftButton)
                    return
                selecting = false
                doubleClickTime = Date.now()
                root.screen.doubleClicked(mouse.x / root.fontWidth - 0.5, Math.floor(mouse.y / root.fontHeight))
                root.screen.selection.sendToSelection()
            }
            onWheel: {
                var steps = Math.round(wheel.angleDelta.y / 120)
                if (steps === 0)
                    steps = wheel.angleDelta.y > 0 ? 1 : wheel.angleDelta.y < 0 ? -1 : 0
                if (steps === 0)
                    return
                if (root.wheel(steps, charOf(wheel.x), Math.floor(wheel.y / root.fontHeight), wheel.modifiers))
                    return
                flick.scrollTo(flick.contentY - steps * 3 * root.fontHeight)
            }

            // Dragging past the top or the bottom edge scrolls, so a selection reaches into the
            // scrollback.
            Timer {
                interval: 50
                repeat: true
                running: mouseArea.selecting && mouseArea.pressed
                         && (mouseArea.lastY < flick.contentY || mouseArea.lastY > flick.contentY + flick.height)
                onTriggered: {
                    var step = mouseArea.lastY < flick.contentY ? -root.fontHeight : root.fontHeight
                    flick.scrollTo(flick.contentY + step)
                    mouseArea.lastY += step
                    mouseArea.moved = true
                    mouseArea.extendTo(mouseArea.lastX, mouseArea.lastY)
                }
            }
        }

        C2.ScrollBar.vertical: C2.ScrollBar {
            id: scrollBar
            objectName: "terminalScrollBar"
            onPositionChanged: if (pressed) flick.scrollTo(position * flick.contentHeight)
        }
    }

    Rectangle {
        id: flashOverlay
        anchors.fill: parent
        color: "grey"
        opacity: 0
        SequentialAnimation {
            id: flashAnimation
            NumberAnimation { target: flashOverlay; property: "opacity"; to: 1; duration: 75 }
            NumberAnimation { target: flashOverlay; property: "opacity"; to: 0; duration: 75 }
        }
    }
}
