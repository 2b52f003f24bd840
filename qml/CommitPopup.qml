import QtQuick 2.15
import QtQuick.Controls 2.15
import "Style"
import "fonts/awesome/fontawesome.js" as FontAwesome

// The frame of the commit workflow's popups: a title, a close control, the content; Escape
// closes it.
Popup {
    id: popup
    property string title: ""
    default property alias content: body.data
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 80 * Scaling.dpr : 600, 620 * Scaling.dpr)
    padding: 16 * Scaling.dpr
    background: Rectangle {
        color: Colors.brightBackground
        radius: 6 * Scaling.dpr
        border.color: Colors.greyBorder
        border.width: Math.max(1, Scaling.dpr)
    }
    contentItem: Column {
        spacing: 10 * Scaling.dpr
        Item {
            width: parent.width
            height: titleText.implicitHeight
            Text {
                id: titleText
                text: popup.title
                font.pixelSize: 22 * Scaling.dpr
                color: Colors.darkText
                width: parent.width - closeIcon.width
                wrapMode: Text.Wrap
            }
            IconButton {
                id: closeIcon
                objectName: popup.objectName + "Close"
                anchors.right: parent.right
                anchors.top: parent.top
                text: FontAwesome.Icon.times_circle
                size: 20
                color: Colors.darkText
                name: "Close"
                onClicked: popup.close()
            }
        }
        Column {
            id: body
            width: parent.width
            spacing: 8 * Scaling.dpr
        }
    }
}
