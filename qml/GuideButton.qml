import QtQuick 2.15
import "Style"

// A button of the views: text with an optional image or icon-font glyph above or beside
// it. `guideActive` marks it as the suggested next step. Laid out with anchors, not a
// positioner, so its size is known as soon as it exists.
Rectangle {
    id: button
    property string text: ""
    property string icon: ""
    property url imageSource: ""
    property real iconSize: 16
    property bool guideActive: false
    property bool vertical: false
    property real fontSize: 14
    signal clicked()

    readonly property bool hasIcon: icon !== "" || imageSource != ""
    readonly property real iconExtent: hasIcon ? iconSize * Scaling.dpr : 0
    readonly property real gap: hasIcon ? 8 * Scaling.dpr : 0
    readonly property real padding: 12 * Scaling.dpr

    implicitWidth: (vertical ? Math.max(iconExtent, label.implicitWidth) : iconExtent + gap + label.implicitWidth)
                   + 2 * padding
    implicitHeight: (vertical ? iconExtent + gap + label.implicitHeight : Math.max(iconExtent, label.implicitHeight))
                    + padding
    radius: 4 * Scaling.dpr
    color: !enabled ? "#b9b8b8"
         : guideActive ? (mouse.containsMouse ? Qt.darker(Colors.greenBackground, 1.1) : Colors.greenBackground)
         : (mouse.containsMouse ? "#c4c3c3" : "#d6d5d5")
    border.color: guideActive ? Colors.greenBorder : Colors.greyBorder
    border.width: Math.max(1, Scaling.dpr)
    opacity: enabled ? 1 : 0.6

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: button.clicked()

    // Keyboard: reachable with Tab, marked while focused, pressed with Return, Enter or Space.
    activeFocusOnTab: true
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    Keys.onSpacePressed: button.clicked()
    FocusFrame { radius: button.radius + 3 * Scaling.dpr }

    Item {
        id: iconBox
        visible: button.hasIcon
        width: button.iconExtent
        height: button.iconExtent
        x: button.vertical ? (button.width - width) / 2
                           : (button.width - button.iconExtent - button.gap - label.implicitWidth) / 2
        // Under one another from the top, so that the icons of a row of buttons line up
        // whatever their captions take.
        y: button.vertical ? button.padding / 2 : (button.height - height) / 2
        FontIcon {
            anchors.centerIn: parent
            visible: button.icon !== ""
            text: button.icon
            size: button.iconSize
            color: button.guideActive ? Colors.brightText : Colors.darkText
        }
        Image {
            anchors.fill: parent
            visible: button.imageSource != ""
            source: button.imageSource
            sourceSize.width: width
            sourceSize.height: height
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
    }
    Text {
        id: label
        x: button.vertical ? (button.width - width) / 2 : iconBox.x + button.iconExtent + button.gap
        y: button.vertical ? iconBox.y + button.iconExtent + button.gap : (button.height - height) / 2
        width: Math.min(implicitWidth, button.width - 2 * button.padding)
        text: button.text
        // Under the icon a long caption takes a second line rather than losing its end.
        wrapMode: button.vertical ? Text.WordWrap : Text.NoWrap
        maximumLineCount: button.vertical ? 2 : 1
        elide: Text.ElideRight
        font.pixelSize: button.fontSize * Scaling.dpr
        color: button.guideActive ? Colors.brightText : Colors.darkText
        horizontalAlignment: Text.AlignHCenter
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
