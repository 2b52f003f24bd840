import QtQuick 2.15
import "Style"
import "fonts/awesome/fontawesome.js" as FontAwesome

// Fetches all remotes; a spinner stands in for it while a fetch runs. Without a remote it
// offers to add one. A running fetch can be cancelled beside its spinner.
Item {
    id: fetch
    readonly property bool fetching: theState.fetching === true
    readonly property var pushModel: typeof thePushModel !== "undefined" ? thePushModel : null

    implicitWidth: fetching ? busyRow.implicitWidth : button.implicitWidth
    implicitHeight: button.implicitHeight

    ActionButton {
        id: button
        objectName: "fetchButton"
        visible: !fetch.fetching
        text: "Fetch"
        icon: FontAwesome.Icon.cloud_download
        guideActive: theState.suggestFetch === true
        enabled: !theState.hasActiveAction
        onClicked: {
            if (fetch.pushModel !== null && fetch.pushModel.atLeastOneRemote) {
                theState.startFetch()
                return
            }
            theState.questionBox("No remote", "There is no remote configured to fetch from. "
                                 + "Do you want to add one?", function(yes) {
                if (!yes)
                    return
                theState.onStartPush()
                RemoteRequests.addRemoteBalloon = true
            })
        }
    }
    Row {
        id: busyRow
        objectName: "fetchBusy"
        visible: fetch.fetching
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8 * Scaling.dpr
        FontIcon {
            anchors.verticalCenter: parent.verticalCenter
            text: FontAwesome.Icon.spinner
            size: 16
            rotating: fetch.fetching
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Fetching ..."
            font.pixelSize: 14 * Scaling.dpr
            color: Colors.brightText
        }
        IconButton {
            objectName: "fetchCancel"
            anchors.verticalCenter: parent.verticalCenter
            text: FontAwesome.Icon.times_circle
            name: "Cancel fetching"
            size: 16
            color: Colors.brightText
            onClicked: theState.onCancelFetch()
        }
    }
}
