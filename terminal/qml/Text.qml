import QtQuick 2.15
import Term 1.0 as Term

// One text segment of the terminal: its background and its characters, one cell each.
Term.ObjectDestructItem {
    id: item
    property font font
    property real fontWidth: 1
    property real fontHeight: 1
    // The colour already under the text: a background of the same colour is not drawn again.
    property color screenBackground: "transparent"
    readonly property var segment: objectHandle

    x: segment ? segment.index * fontWidth : 0
    y: segment ? segment.line * fontHeight : 0
    width: mono.paintedWidth
    height: fontHeight
    visible: segment ? segment.visible : false

    Rectangle {
        anchors.fill: parent
        color: item.segment ? item.segment.backgroundColor : "transparent"
        visible: !Qt.colorEqual(color, item.screenBackground)
    }

    Term.MonoText {
        id: mono
        text: item.segment ? item.segment.text : ""
        // Faint text: the colour half-way to what lies under it.
        color: !item.segment ? "white"
               : item.segment.faint ? Qt.rgba(item.segment.foregroundColor.r, item.segment.foregroundColor.g,
                                              item.segment.foregroundColor.b, 0.5)
               : item.segment.foregroundColor
        latin: item.segment ? item.segment.latin : true
        wide: item.segment ? item.segment.wide : false
        // Drawn opaque while the text shows whole (not while it blinks).
        background: item.segment && !item.segment.blinking ? item.segment.backgroundColor : "transparent"
        font.family: item.font.family
        font.pointSize: item.font.pointSize
        font.bold: item.segment ? item.segment.bold : false
        font.underline: item.segment ? item.segment.underline : false
        font.italic: item.segment ? item.segment.italic : false
        font.strikeout: item.segment ? item.segment.strikeOut : false

        SequentialAnimation on opacity {
            running: item.segment ? item.segment.blinking : false
            loops: Animation.Infinite
            onRunningChanged: if (!running) mono.opacity = 1
            NumberAnimation { to: 0; duration: 250 }
            NumberAnimation { to: 1; duration: 250 }
        }
    }
}
