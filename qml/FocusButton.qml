import QtQuick 2.15
import "Style"

// A view button the keyboard reaches: Tab focuses it (with a blue frame), Return, Enter and
// Space press it.
GuideButton {
    id: button
    activeFocusOnTab: true
    border.color: activeFocus ? "#2a6fd6" : (guideActive ? Colors.greenBorder : Colors.greyBorder)
    border.width: activeFocus ? 2 * Scaling.dpr : Math.max(1, Scaling.dpr)
}
