import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15

ApplicationWindow {
    id: root
    objectName: "mainWindow"
    width: 1280
    height: 800
    visible: true
    title: "Lorvane"

    Component.onCompleted: theState.mainWindowIsShown()

    Column {
        anchors.centerIn: parent
        spacing: 12
        Label {
            objectName: "mainStateLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            text: theState.mainState
            font.pixelSize: 28
        }
        Label {
            objectName: "statusLine"
            anchors.horizontalCenter: parent.horizontalCenter
            text: theState.statusLine
        }
    }

    MessageBoxHost {
        id: messageBox
        objectName: "messageBox"
        anchors.fill: parent
    }
}
