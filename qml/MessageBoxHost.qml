import QtQuick 2.15
import QtQuick.Controls 2.15

// Shows notifications and questions over the window. Each question returns a box
// object whose answer signal carries the user's choice.
Item {
    id: host
    property bool open: false
    property string title: ""
    property string message: ""
    property bool isQuestion: false
    property bool isTextQuestion: false
    property bool password: false
    property bool guideYes: false
    property bool guideNo: false
    property QtObject box: null

    visible: open
    z: 1000

    Component {
        id: boxComponent
        QtObject {
            signal answer(bool answer)
            signal answerText(string answer)
        }
    }

    function show(aTitle, aMessage, question, textQuestion) {
        title = aTitle
        message = aMessage
        isQuestion = question
        isTextQuestion = textQuestion
        answerField.text = ""
        if (box)
            box.destroy()
        box = question ? boxComponent.createObject(host) : null
        return box
    }
    function openErrorMessageBox(aMessage) { guideYes = false; guideNo = false; return show("Error", aMessage, false, false) }
    function openErrorMessageBoxTitle(aTitle, aMessage) { guideYes = false; guideNo = false; return show(aTitle, aMessage, false, false) }
    function openQuestionMessageBox(aTitle, aMessage) { guideYes = false; guideNo = false; return show(aTitle, aMessage, true, false) }
    function openQuestionMessageBoxGuide(aTitle, aMessage, yes, no) { guideYes = yes; guideNo = no; return show(aTitle, aMessage, true, false) }
    function openTextQuestionBox(aTitle, aMessage, isPassword) {
        guideYes = false; guideNo = false; password = isPassword
        return show(aTitle, aMessage, true, true)
    }
    function finish(value) {
        var current = box
        box = null
        open = false
        if (current) {
            if (isTextQuestion)
                current.answerText(value ? answerField.text : "")
            else
                current.answer(value)
            current.destroy()
        }
    }

    Rectangle { anchors.fill: parent; color: "#80000000" }
    MouseArea { anchors.fill: parent }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 520)
        height: content.implicitHeight + 40
        radius: 4
        color: "white"
        Column {
            id: content
            anchors.fill: parent
            anchors.margins: 20
            spacing: 12
            Label { objectName: "messageBoxTitle"; text: host.title; font.bold: true; font.pixelSize: 18 }
            Label { objectName: "messageBoxMessage"; text: host.message; width: parent.width; wrapMode: Text.Wrap }
            TextField {
                id: answerField
                objectName: "messageBoxText"
                visible: host.isTextQuestion
                width: parent.width
                echoMode: host.password ? TextInput.Password : TextInput.Normal
            }
            Row {
                spacing: 10
                anchors.right: parent.right
                Button { objectName: "messageBoxNo"; text: "No"; visible: host.isQuestion && !host.isTextQuestion; highlighted: host.guideNo; onClicked: host.finish(false) }
                Button { objectName: "messageBoxCancel"; text: "Cancel"; visible: host.isTextQuestion; onClicked: host.finish(false) }
                Button { objectName: "messageBoxYes"; text: "Yes"; visible: host.isQuestion && !host.isTextQuestion; highlighted: host.guideYes; onClicked: host.finish(true) }
                Button { objectName: "messageBoxOk"; text: "OK"; visible: !host.isQuestion || host.isTextQuestion; onClicked: host.finish(true) }
            }
        }
    }
}
