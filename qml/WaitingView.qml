import QtQuick 2.15
import QtQuick.Controls 2.15
import "Style"

// Shown while a long operation runs: its name and how far it got (-1: unknown).
Item {
    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80 * Scaling.dpr, 600 * Scaling.dpr)
        spacing: 24 * Scaling.dpr
        Text {
            objectName: "waitingTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: theState.progressName
            font.pixelSize: 32 * Scaling.dpr
            color: Colors.brightText
            wrapMode: Text.Wrap
        }
        ProgressBar {
            objectName: "waitingProgress"
            width: parent.width
            from: 0
            to: 100
            value: Math.max(0, theState.progress)
            indeterminate: theState.progress < 0
        }
    }
}
