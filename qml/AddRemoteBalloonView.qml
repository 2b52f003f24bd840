import QtQuick 2.15
import "Style"

// A balloon for the name and address of a new remote. It closes when the remote was added,
// or when the message box that reports a problem is closed.
FocusScope {
    id: balloon
    property bool open: false
    property bool waitingForMessage: false
    visible: open
    implicitWidth: 420 * Scaling.dpr
    implicitHeight: content.implicitHeight + 24 * Scaling.dpr

    function show() {
        nameInput.text = ""
        addressInput.text = ""
        open = true
        nameInput.forceActiveFocus()
    }
    function close() {
        open = false
        waitingForMessage = false
    }
    function add() {
        var name = nameInput.text.trim()
        var address = addressInput.text.trim()
        if (name === "" || address === "") {
            waitingForMessage = true
            theState.messageBox("Please enter a name and an address for the remote.")
            return
        }
        if (theState.hasRemote(name)) {
            waitingForMessage = true
            theState.messageBox("Remote with name '" + name + "' already exists")
            return
        }
        if (theState.addNewRemote(name, address)) {
            theState.setStatusLineTimeout("Added remote '" + name + "' (" + address + ")")
            close()
        } else {
            waitingForMessage = true
            theState.messageBox("Failed to add remote!")
        }
    }

    // While a message box is up the head line is disabled; the balloon goes with the box.
    Connections {
        target: theState
        function onHeadLineEnabledChanged() {
            if (balloon.waitingForMessage && theState.headLineEnabled)
                balloon.close()
        }
    }

    Keys.onEscapePressed: close()

    Rectangle {
        anchors.fill: parent
        radius: 6 * Scaling.dpr
        color: Colors.brightBackground
        border.color: Colors.greyBorder
        border.width: Math.max(1, Scaling.dpr)
    }
    Column {
        id: content
        x: 12 * Scaling.dpr
        y: 12 * Scaling.dpr
        width: parent.width - 24 * Scaling.dpr
        spacing: 8 * Scaling.dpr
        Text {
            text: "Add a remote"
            font.pixelSize: 16 * Scaling.dpr
            color: Colors.darkText
        }
        Text { text: "Name:"; font.pixelSize: 13 * Scaling.dpr; color: Colors.darkText }
        LineInput {
            id: nameInput
            objectName: "addRemoteName"
            inputObjectName: "addRemoteNameInput"
            width: parent.width
            defaultText: "origin"
            accessibleName: "Name of the remote"
            onAccepted: addressInput.forceActiveFocus()
        }
        Text { text: "Address:"; font.pixelSize: 13 * Scaling.dpr; color: Colors.darkText }
        LineInput {
            id: addressInput
            objectName: "addRemoteAddress"
            inputObjectName: "addRemoteAddressInput"
            width: parent.width
            defaultText: "https://example.org/project.git"
            accessibleName: "Address of the remote"
            onAccepted: balloon.add()
        }
        Row {
            spacing: 10 * Scaling.dpr
            ActionButton {
                objectName: "addRemoteConfirm"
                text: "Add"
                guideActive: true
                enabled: !theState.hasActiveAction
                onClicked: balloon.add()
            }
            ActionButton {
                objectName: "addRemoteCancel"
                text: "Cancel"
                onClicked: balloon.close()
            }
        }
    }
}
