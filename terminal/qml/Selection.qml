import QtQuick 2.15

// The selected range: the rest of the first line, the full lines between, the start of the last.
Item {
    id: item
    property var selection
    property real fontWidth: 1
    property real fontHeight: 1
    property int columns: 80
    // Laid over the text at part opacity, so the selected text stays readable.
    readonly property color color: "#4f86d6"

    readonly property bool oneLine: selection && selection.startY === selection.endY
    visible: selection ? selection.enable : false

    Rectangle {
        color: item.color
        opacity: 0.45
        x: item.selection ? item.selection.startX * item.fontWidth : 0
        y: item.selection ? item.selection.startY * item.fontHeight : 0
        width: item.selection ? ((item.oneLine ? item.selection.endX : item.columns) - item.selection.startX) * item.fontWidth : 0
        height: item.fontHeight
    }
    Rectangle {
        color: item.color
        opacity: 0.45
        visible: item.selection && item.selection.endY - item.selection.startY > 1
        x: 0
        y: item.selection ? (item.selection.startY + 1) * item.fontHeight : 0
        width: item.columns * item.fontWidth
        height: item.selection ? Math.max(0, item.selection.endY - item.selection.startY - 1) * item.fontHeight : 0
    }
    Rectangle {
        color: item.color
        opacity: 0.45
        visible: item.selection && !item.oneLine
        x: 0
        y: item.selection ? item.selection.endY * item.fontHeight : 0
        width: item.selection ? item.selection.endX * item.fontWidth : 0
        height: item.fontHeight
    }
}
