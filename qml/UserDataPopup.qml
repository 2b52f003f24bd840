import QtQuick 2.15
import QtQuick.Controls 2.15
import "Style"

// Asked before the first commit when git knows no identity.
CommitPopup {
    id: popup
    title: "User information"

    onOpened: {
        theState.loadSettingsConfig()
        nameInput.text = theState.authorName
        emailInput.text = theState.authorEmail
        nameInput.forceActiveFocus()
    }
    function accept() {
        theState.configureUser(nameInput.text, emailInput.text)
        popup.close()
    }

    Text {
        width: parent.width
        wrapMode: Text.Wrap
        text: "Before creating a commit you need to set your user " + "information that is used in them:"
        font.pixelSize: 14 * Scaling.dpr
        color: Colors.darkText
    }
    Grid {
        columns: 2
        columnSpacing: 10 * Scaling.dpr
        rowSpacing: 6 * Scaling.dpr
        verticalItemAlignment: Grid.AlignVCenter
        Text { text: "Name:"; font.pixelSize: 14 * Scaling.dpr; color: Colors.darkText }
        LineInput {
            id: nameInput
            objectName: "userDataName"
            inputObjectName: "userDataNameText"
            width: popup.availableWidth - 80 * Scaling.dpr
            accessibleName: "Name"
            onAccepted: popup.accept()
        }
        Text { text: "Email:"; font.pixelSize: 14 * Scaling.dpr; color: Colors.darkText }
        LineInput {
            id: emailInput
            objectName: "userDataEmail"
            inputObjectName: "userDataEmailText"
            width: popup.availableWidth - 80 * Scaling.dpr
            accessibleName: "Email"
            onAccepted: popup.accept()
        }
    }
    Text {
        width: parent.width
        wrapMode: Text.Wrap
        textFormat: Text.StyledText
        text: "<b>Note:<b> This information is only used locally for commits and not transferred anywhere. The name and email will be made part of the commits you do. So once you push your commits to a server/remote location this data will also be transported there."
        font.pixelSize: 13 * Scaling.dpr
        color: Colors.darkText
    }
    GuideButton {
        objectName: "userDataOk"
        text: "Ok"
        guideActive: true
        onClicked: popup.accept()
    }
}
