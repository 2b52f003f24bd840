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

    function updateSize() {
        screen.width = Math.floor(width / fontWidth)
        screen.height = Math.floor(height / fontHeight)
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
                                                         fontWidth: Qt.binding(function() { return root.fontWidth }),
                                                         fontHeight: Qt.binding(function() { return root.fontHeight }) })
        }
        function onCursorCreated(cursor) {
            root.cursorComponent.createObject(cursorLayer, { objectHandle: cursor,
                                                             fontWidth: Qt.binding(function() { return root.fontWidth }),
                                                             fontHeight: Qt.binding(function() { return root.fontHeight }) })
        }
        function onFlash() { flashAnimation.restart() }
        function onContentHeightChanged() { if (root.followEnd) flick.toEnd() }
        function onRequestWidthChange(columns) { root.width = columns * root.fontWidth }
        function onRequestHeightChange(lines) { root.height = lines * root.fontHeight }
    }

    Rectangle {
        anchors.fill: parent
        color: root.screen.defaultBackgroundColor
    }

    Flickable {
        id: flick
        width: Math.floor(root.width / root.fontWidth) * root.fontWidth
        height: Math.floor(root.height / root.fontHeight) * root.fontHeight
        clip: true
        contentWidth: width
        contentHeight: root.screen.contentHeight * root.fontHeight
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds

        function toEnd() { contentY = Math.max(0, contentHeight - height) }
        onHeightChanged: if (root.followEnd) toEnd()
        onContentYChanged: {
            if (!moving && !dragging)
                return
            root.followEnd = contentY >= contentHeight - height - root.fontHeight / 2
            if (!root.followEnd)
                root.screen.ensureVisiblePages(Math.floor(contentY / root.fontHeight))
        }

        Item { id: textLayer; width: flick.contentWidth; height: flick.contentHeight }
        Selection {
            selection: root.screen.selection
            fontWidth: root.fontWidth
            fontHeight: root.fontHeight
            columns: root.screen.width
        }
        Item { id: cursorLayer; width: flick.contentWidth; height: flick.contentHeight }

        MouseArea {
            width: flick.contentWidth
            height: flick.contentHeight
            acceptedButtons: Qt.LeftButton | Qt.MiddleButton
            property int pressColumn: 0
            property int pressLine: 0
            function cellOf(mouse) {
                return { column: Math.max(0, Math.min(root.screen.width, Math.round(mouse.x / root.fontWidth))),
                         line: Math.max(0, Math.floor(mouse.y / root.fontHeight)) }
            }
            onPressed: {
                root.forceActiveFocus()
                if (mouse.button === Qt.MiddleButton) {
                    root.screen.selection.pasteFromSelection()
                    return
                }
                var cell = cellOf(mouse)
                pressColumn = cell.column
                pressLine = cell.line
            }
            onPositionChanged: {
                var cell = cellOf(mouse)
                var before = pressLine < cell.line || (pressLine === cell.line && pressColumn <= cell.column)
                var s = root.screen.selection
                s.startX = before ? pressColumn : cell.column
                s.startY = before ? pressLine : cell.line
                s.endX = before ? cell.column : pressColumn
                s.endY = before ? cell.line : pressLine
            }
            onReleased: if (mouse.button === Qt.LeftButton) root.screen.selection.sendToSelection()
            onClicked: {
                if (mouse.button !== Qt.LeftButton)
                    return
                var s = root.screen.selection
                s.startX = 0; s.startY = 0; s.endX = 0; s.endY = 0
            }
            onDoubleClicked: {
                root.screen.doubleClicked(mouse.x / root.fontWidth - 0.5, Math.floor(mouse.y / root.fontHeight))
                root.screen.selection.sendToSelection()
            }
        }

        C2.ScrollBar.vertical: C2.ScrollBar {}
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
