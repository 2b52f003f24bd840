import QtQuick 2.15
import QtQuick.Controls 2.15
import "Style"

// A check box with a visible focus frame; Return toggles it like Space does.
CheckBox {
    id: box
    activeFocusOnTab: true
    font.pixelSize: 14 * Scaling.dpr
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Keys.onReturnPressed: { toggle(); toggled() }
    Keys.onEnterPressed: { toggle(); toggled() }
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        visible: box.activeFocus
        border.color: "#2a6fd6"
        border.width: 2 * Scaling.dpr
        radius: 3 * Scaling.dpr
    }
}
