import QtQuick 2.15
import QtQuick.Controls 2.15
import "Style"
import "Keyboard.js" as Keyboard
import "fonts/awesome/fontawesome.js" as FontAwesome

// One notification or question: a title, the message and the buttons of its kind.
// The host keeps one instance per kind and reuses it.
Rectangle {
    id: box
    // "error", "question" or "text"
    property string kind: "error"
    property string title: "Error"
    property string message: ""
    property bool guideYes: false
    property bool guideNo: false
    property bool password: false
    signal finished(bool value, string text)

    // The keyboard starts on the suggested answer; without one, on the harmless one.
    function prepare() {
        answerField.text = ""
        if (visible)
            takeFocus()
    }
    // After the box's own focus binding has run.
    onVisibleChanged: if (visible) Qt.callLater(takeFocus)
    function takeFocus() {
        if (kind === "text")
            answerField.forceActiveFocus()
        else if (kind === "question")
            (guideYes ? yesButton : noButton).forceActiveFocus()
        else
            okButton.forceActiveFocus()
    }

    readonly property real margin: 16 * Scaling.dpr
    implicitHeight: margin + kindIcon.height + margin + messageText.contentHeight + margin
                    + (answerField.visible ? answerField.implicitHeight + margin : 0)
                    + buttons.height + margin
    color: Colors.brightBackground
    radius: 6 * Scaling.dpr
    border.color: Colors.greyBorder
    border.width: Math.max(1, Scaling.dpr)
    // A hidden box gives up the focus, so its input does not keep the keys.
    focus: visible

    Accessible.role: kind === "question" ? Accessible.AlertMessage : Accessible.Dialog
    Accessible.name: title
    Accessible.description: message

    // Y and N answer a question, Escape says No (or cancels); Return takes the focused
    // button, which starts on the suggested answer.
    Keys.onReturnPressed: if (kind !== "question") box.finished(true, answerField.text)
    Keys.onEnterPressed: if (kind !== "question") box.finished(true, answerField.text)
    Keys.onEscapePressed: box.finished(kind === "error", "")
    // Tab and Shift+Tab go round the box's own controls only: the window behind waits.
    // The box's controls are no stops of the window's chain (a control that takes Tab
    // itself would lead out of the box); the box walks them round instead.
    readonly property var focusables: [answerField, yesButton, noButton, cancelButton, okButton]
    Keys.onTabPressed: Keyboard.cycle(focusables, 1)
    Keys.onBacktabPressed: Keyboard.cycle(focusables, -1)
    Keys.onPressed: {
        if (kind !== "question" || event.modifiers & (Qt.ControlModifier | Qt.AltModifier))
            return
        if (event.key === Qt.Key_Y) {
            event.accepted = true
            box.finished(true, "")
        } else if (event.key === Qt.Key_N) {
            event.accepted = true
            box.finished(false, "")
        }
    }

    FontIcon {
        id: kindIcon
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 16 * Scaling.dpr
        size: 40
        color: box.kind === "error" ? Colors.redBackground : Colors.darkText
        text: box.kind === "error" ? FontAwesome.Icon.times_circle : FontAwesome.Icon.question_circle
    }
    Text {
        id: titleText
        objectName: "messageBoxTitle"
        anchors.left: kindIcon.right
        anchors.leftMargin: 14 * Scaling.dpr
        anchors.right: parent.right
        anchors.rightMargin: 16 * Scaling.dpr
        anchors.verticalCenter: kindIcon.verticalCenter
        text: box.title
        font.pixelSize: 30 * Scaling.dpr
        color: Colors.darkText
        elide: Text.ElideRight
    }
    ScrollView {
        id: scroll
        anchors.top: kindIcon.bottom
        anchors.topMargin: 16 * Scaling.dpr
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: answerField.visible ? answerField.top : buttons.top
        anchors.margins: 16 * Scaling.dpr
        clip: true
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        TextArea {
            id: messageText
            objectName: "messageBoxMessage"
            text: box.message
            readOnly: true
            activeFocusOnTab: false
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: 16 * Scaling.dpr
            color: Colors.darkText
            background: null
            padding: 0
        }
    }
    LineInput {
        id: answerField
        objectName: "messageBoxText"
        tabStop: false
        visible: box.kind === "text"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: buttons.top
        anchors.margins: 16 * Scaling.dpr
        echoMode: box.password ? TextInput.Password : TextInput.Normal
        accessibleName: box.message
        Keys.onEscapePressed: box.finished(false, "")
        onAccepted: box.finished(true, answerField.text)
    }
    // The buttons of this box's kind, right-aligned; placed with anchors so that they are
    // where they belong as soon as the box exists. "Yes" is left of "No", except on macOS.
    readonly property bool yesRight: Qt.platform.os === "osx"
    readonly property real buttonWidth: 100 * Scaling.dpr
    readonly property real buttonSpacing: 10 * Scaling.dpr
    Item {
        id: buttons
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16 * Scaling.dpr
        height: okButton.implicitHeight
        GuideButton {
            id: yesButton
            objectName: "messageBoxYes"
            activeFocusOnTab: false
            visible: box.kind === "question"
            anchors.right: box.yesRight ? parent.right : noButton.left
            anchors.rightMargin: box.yesRight ? 0 : box.buttonSpacing
            width: box.buttonWidth
            text: "Yes"
            guideActive: box.guideYes
            onClicked: box.finished(true, "")
        }
        GuideButton {
            id: noButton
            objectName: "messageBoxNo"
            activeFocusOnTab: false
            visible: box.kind === "question"
            anchors.right: box.yesRight ? yesButton.left : parent.right
            anchors.rightMargin: box.yesRight ? box.buttonSpacing : 0
            width: box.buttonWidth
            text: "No"
            guideActive: box.guideNo
            onClicked: box.finished(false, "")
        }
        GuideButton {
            id: cancelButton
            objectName: "messageBoxCancel"
            activeFocusOnTab: false
            visible: box.kind === "text"
            anchors.right: okButton.left
            anchors.rightMargin: box.buttonSpacing
            width: box.buttonWidth
            text: "Cancel"
            onClicked: box.finished(false, "")
        }
        GuideButton {
            id: okButton
            objectName: "messageBoxOk"
            activeFocusOnTab: false
            visible: box.kind !== "question"
            anchors.right: parent.right
            width: box.buttonWidth
            text: box.kind === "error" ? "Close" : "Ok"
            onClicked: box.finished(true, answerField.text)
        }
    }
}
