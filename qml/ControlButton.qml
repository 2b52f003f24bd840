import QtQuick 2.15
import "Style"

// One of the large buttons of the control column: an image above its text.
Rectangle {
    id: button
    property string text: ""
    property url imageSource: ""
    property bool guideActive: false
    property bool selected: false
    signal clicked()

    implicitHeight: 76 * Scaling.dpr
    color: selected ? Colors.actionAreaBackground
         : mouse.containsMouse && enabled ? "#bdbcbc" : "transparent"
    opacity: enabled ? 1 : 0.4

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: button.clicked()

    // Keyboard: reachable with Tab, marked while focused, pressed with Return, Enter or Space.
    activeFocusOnTab: true
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    Keys.onSpacePressed: button.clicked()
    Rectangle {
        objectName: "focusMark"
        anchors.fill: parent
        anchors.margins: 2 * Scaling.dpr
        radius: 3 * Scaling.dpr
        color: "transparent"
        border.color: Colors.focusMark
        border.width: 2 * Scaling.dpr
        visible: button.activeFocus
    }

    Rectangle {
        id: highlight
        anchors.centerIn: image
        width: 56 * Scaling.dpr
        height: width
        radius: width / 2
        color: Colors.greenBackgroundLight
        visible: button.guideActive && button.enabled
    }
    Image {
        id: image
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 6 * Scaling.dpr
        width: 44 * Scaling.dpr
        height: 44 * Scaling.dpr
        sourceSize.width: width
        sourceSize.height: height
        source: button.imageSource
        smooth: true
    }
    Text {
        anchors.top: image.bottom
        anchors.topMargin: 4 * Scaling.dpr
        anchors.horizontalCenter: parent.horizontalCenter
        text: button.text
        font.pixelSize: 13 * Scaling.dpr
        color: Colors.darkText
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled
        onClicked: button.clicked()
    }
}
