import QtQuick 2.15
import QtQuick.Controls 2.15
import tarnholt 1.0
import "Style"

// The settings of the control column's gear: identity, SSH key, automatic fetch. Closing
// writes back only what was changed.
CommitPopup {
    id: popup
    title: "Settings"
    readonly property bool hasFetchSetting: theState.automaticFetch !== undefined

    onOpened: {
        theState.loadSettingsConfig()
        nameInput.text = theState.authorName
        emailInput.text = theState.authorEmail
        if (hasFetchSetting)
            fetchBox.checked = theState.automaticFetch
        nameInput.forceActiveFocus()
    }
    onClosed: {
        theState.configureUser(nameInput.text, emailInput.text)
        if (hasFetchSetting && typeof theState.configureAutomaticFetch === "function"
                && fetchBox.checked !== theState.automaticFetch)
            theState.configureAutomaticFetch(fetchBox.checked)
    }

    Text { text: "Author settings"; font.pixelSize: 16 * Scaling.dpr; font.bold: true; color: Colors.darkText }
    Grid {
        columns: 2
        columnSpacing: 10 * Scaling.dpr
        rowSpacing: 6 * Scaling.dpr
        verticalItemAlignment: Grid.AlignVCenter
        Text { text: "Name:"; font.pixelSize: 14 * Scaling.dpr; color: Colors.darkText }
        LineInput {
            id: nameInput
            objectName: "settingsName"
            inputObjectName: "settingsNameText"
            width: popup.availableWidth - 80 * Scaling.dpr
            accessibleName: "Name"
            onAccepted: popup.close()
        }
        Text { text: "Email:"; font.pixelSize: 14 * Scaling.dpr; color: Colors.darkText }
        LineInput {
            id: emailInput
            objectName: "settingsEmail"
            inputObjectName: "settingsEmailText"
            width: popup.availableWidth - 80 * Scaling.dpr
            accessibleName: "Email"
            onAccepted: popup.close()
        }
    }
    Text { text: "SSH Key"; font.pixelSize: 16 * Scaling.dpr; font.bold: true; color: Colors.darkText }
    Rectangle {
        width: parent.width
        height: 60 * Scaling.dpr
        color: "#ffffff"
        border.color: Colors.greyBorder
        Text {
            objectName: "settingsSshKey"
            anchors.fill: parent
            anchors.margins: 6 * Scaling.dpr
            text: theState.sshKey !== "" ? theState.sshKey : "No key in ~/.ssh/id_rsa.pub"
            wrapMode: Text.WrapAnywhere
            elide: Text.ElideRight
            font.family: "Courier"
            font.pixelSize: 11 * Scaling.dpr
            color: theState.sshKey !== "" ? "#000000" : Colors.greyedText
        }
    }
    Row {
        spacing: 10 * Scaling.dpr
        GuideButton {
            objectName: "settingsSshCopy"
            text: "Copy"
            enabled: theState.sshKey !== ""
            onClicked: clipboard.text = theState.sshKey
        }
        GuideButton {
            objectName: "settingsSshGenerate"
            text: "Generate"
            enabled: !theState.hasActiveAction
            onClicked: theState.sshKeyGenerate()
        }
        Clipboard { id: clipboard }
    }
    Text {
        visible: popup.hasFetchSetting
        text: "Automatic Fetch"
        font.pixelSize: 16 * Scaling.dpr
        font.bold: true
        color: Colors.darkText
    }
    FocusCheckBox {
        id: fetchBox
        objectName: "settingsAutomaticFetch"
        visible: popup.hasFetchSetting
        text: "Enable automatic fetch"
    }
}
