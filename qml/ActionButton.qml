import QtQuick 2.15
import "Style"

// A guide button as wide as its label needs, in whole pixels: a fractional width would
// elide the last letter of the label.
GuideButton {
    width: Math.ceil(implicitWidth) + 1
}
