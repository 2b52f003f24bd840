import QtQuick 2.15
import "Style"

// One glyph of the icon font; `rotating` spins it (progress spinners, refresh).
Text {
    id: icon
    property bool rotating: false
    property real size: 16
    font.family: "FontAwesome"
    font.pixelSize: size * Scaling.dpr
    color: Colors.brightText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter

    RotationAnimator on rotation {
        running: icon.rotating && icon.visible
        from: 0
        to: 360
        duration: 1200
        loops: Animation.Infinite
        onStopped: icon.rotation = 0
    }
}
