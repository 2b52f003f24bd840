import QtQuick 2.15
import "Style"

// A glyph of the icon font that acts as a button: clicked with the mouse, or reached with
// Tab and pressed with Return, Enter or Space. `name` is what a screen reader says.
FontIcon {
    id: button
    property string name: ""
    property real hitMargin: 4 * Scaling.dpr
    signal clicked()

    opacity: enabled ? 1 : 0.4
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.onPressAction: if (enabled) button.clicked()
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    Keys.onSpacePressed: button.clicked()

    FocusFrame { anchors.margins: -button.hitMargin }
    MouseArea {
        anchors.fill: parent
        anchors.margins: -button.hitMargin
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
