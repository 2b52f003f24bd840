import QtQuick 2.15
import "Style"

// A guide button that takes the keyboard focus by Tab, shows it, and answers Return.
GuideButton {
    id: button
    activeFocusOnTab: true
    // Whole pixels: a fractional width would elide the last letter of the label.
    width: Math.ceil(implicitWidth) + 1
    border.color: activeFocus ? "#2b6fd6" : (guideActive ? Colors.greenBorder : Colors.greyBorder)
    border.width: (activeFocus ? 2 : 1) * Math.max(1, Scaling.dpr)
}
