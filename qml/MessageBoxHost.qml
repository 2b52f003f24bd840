import QtQuick 2.15
import "Style"

// Shows notifications and questions over the window ("messageBox"). Each question returns
// a fresh answer object whose signal carries the user's choice, so an answer reaches only
// the question it belongs to; the boxes themselves are made once per kind and reused.
Item {
    id: host
    property bool open: false
    property QtObject pending: null
    property string kind: ""
    visible: open

    Component {
        id: answerComponent
        QtObject {
            signal answer(bool answer)
            signal answerText(string answer)
        }
    }
    Component {
        id: boxComponent
        NotificationBox {
            anchors.fill: parent
            visible: host.open && host.kind === kind
            onFinished: host.finish(value, text)
        }
    }
    property var boxes: ({})
    property Item current: null

    function boxOf(aKind) {
        var box = boxes[aKind]
        if (!box) {
            box = boxComponent.createObject(frame, { kind: aKind })
            boxes[aKind] = box
        }
        return box
    }
    function show(aKind, title, message, yes, no, password) {
        if (pending) {
            pending.destroy()
            pending = null
        }
        var box = boxOf(aKind)
        current = box
        box.title = title
        box.message = message
        box.guideYes = yes
        box.guideNo = no
        box.password = password
        kind = aKind
        box.prepare()
        pending = answerComponent.createObject(host)
        return pending
    }
    function openErrorMessageBox(message) { return show("error", "Error", message, false, false, false) }
    function openErrorMessageBoxTitle(title, message) { return show("error", title, message, false, false, false) }
    function openQuestionMessageBox(title, message) { return show("question", title, message, false, false, false) }
    function openQuestionMessageBoxGuide(title, message, guideYes, guideNo) {
        return show("question", title, message, guideYes, guideNo, false)
    }
    function openTextQuestionBox(title, message, password) { return show("text", title, message, false, false, password) }

    function finish(value, text) {
        var current = pending
        var answeredKind = kind
        pending = null
        open = false
        if (!current)
            return
        if (answeredKind === "text")
            current.answerText(value ? text : "")
        else
            current.answer(value)
        current.destroy()
    }

    // Swallows clicks and wheel turns meant for the views below.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onWheel: wheel.accepted = true
    }
    Rectangle {
        anchors.fill: parent
        color: "#000000"
        opacity: 0.35
    }
    Item {
        id: frame
        anchors.centerIn: parent
        // As tall as the message needs, within the window's margins.
        width: Math.min(parent.width - 100 * Scaling.dpr, 760 * Scaling.dpr)
        height: Math.min(parent.height - 100 * Scaling.dpr,
                         host.current ? host.current.implicitHeight : 0)
    }
}
