pragma Singleton
import QtQuick 2.15

// The shared palette; colours used in one place only are written where they are used.
QtObject {
    readonly property color headLine: "#292929"
    readonly property color diffBackground: "#3a3a3a"
    readonly property color brightBackground: "#ccc9c9"
    readonly property color actionAreaBackground: "#9c9a9a"
    readonly property color footer: "#cccbcb"
    readonly property color darkText: "#4d4c4c"
    readonly property color brightText: "#ffffff"
    readonly property color brightTextOpaque: "#b2b2b2"
    readonly property color greyedText: "#6f6d6d"
    readonly property color greyBorder: "grey"
    readonly property color greenBackground: "#499949"
    readonly property color greenBackgroundLight: "#749974"
    readonly property color greenBorder: "#2b5836"
    readonly property color redBackground: "#a44a4a"
    readonly property color redBackgroundLight: "#a47d7d"
    readonly property color redBorder: "#552828"
    // The mark around the control that has the keyboard focus.
    readonly property color focusMark: "#2f7bd8"
}
