import QtQuick 2.15
import Term 1.0 as Term

// The write position: one cell drawn over the text.
Term.ObjectDestructItem {
    id: item
    property real fontWidth: 1
    property real fontHeight: 1
    readonly property var cursor: objectHandle

    x: cursor ? cursor.x * fontWidth : 0
    y: cursor ? cursor.y * fontHeight : 0
    width: fontWidth
    height: fontHeight
    visible: cursor ? cursor.visible : false

    Rectangle {
        id: block
        anchors.fill: parent
        color: "#e5e5e5"
        opacity: 0.6

        SequentialAnimation on opacity {
            running: item.cursor ? item.cursor.blinking : false
            loops: Animation.Infinite
            onRunningChanged: if (!running) block.opacity = 0.6
            NumberAnimation { to: 0; duration: 250 }
            NumberAnimation { to: 0.6; duration: 250 }
        }
    }
}
