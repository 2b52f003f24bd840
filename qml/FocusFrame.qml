import QtQuick 2.15
import "Style"

// The keyboard-focus mark drawn around its parent while the parent has the focus.
Rectangle {
    objectName: "focusMark"
    anchors.fill: parent
    anchors.margins: -3 * Scaling.dpr
    color: "transparent"
    border.color: Colors.focusMark
    border.width: 2 * Scaling.dpr
    radius: 4 * Scaling.dpr
    visible: parent.activeFocus
}
