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
    FocusFrame { anchors.margins: 0 }
}
