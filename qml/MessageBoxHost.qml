import QtQuick 2.15
import QtQuick.Window 2.15
import "Style"
import "Keyboard.js" as Keyboard

// Shows notifications and questions over the window ("messageBox"), one at a time: what is
// asked while a box is up waits for its turn, oldest first. Each question returns a fresh
// answer object whose signal carries the user's choice, so an answer reaches only the
// question it belongs to; the boxes themselves are made once per kind and reused.
Item {
    id: host
    property bool open: false
    // The answer object of the box on screen.
    property QtObject pending: null
    property string kind: ""
    // Boxes asked for while another is up, oldest first.
    property var waiting: []
    visible: open
    // The item that had the keyboard focus before the first box: it gets it back when the
    // last box closes, so Escape and Tab go on working in the view below.
    property Item focusBefore: null
    // Where the keyboard goes when neither that item nor the view on screen can take it.
    property Item fallbackFocus: null
    // Closed with nothing of the window to return the focus to (the view changed meanwhile).
    signal focusLost()
    onOpenChanged: {
        if (open) {
            var item = Window.activeFocusItem
            focusBefore = item !== null && !isInside(item) ? item : null
            return
        }
        // A button that the answer has hidden hands the focus to what holds it.
        var target = focusBefore
        while (target !== null && !(target.visible && target.enabled))
            target = target.parent
        focusBefore = null
        if (target !== null)
            target.forceActiveFocus()
        if (!focusIsOutside())
            focusLost()
        if (!focusIsOutside())
            Keyboard.giveBack(null, fallbackFocus)
    }
    // A view that takes the keyboard while a box is up (one shown by the operation that put
    // the box up) must not get the keys meant for the box: Return would act in it behind the
    // box. The box takes the keyboard back; the view gets it when the last box closes.
    Connections {
        target: host.Window.window
        enabled: host.open
        function onActiveFocusItemChanged() {
            var item = host.Window.activeFocusItem
            if (item === null || host.isInside(item) || host.current === null)
                return
            host.focusBefore = item
            Qt.callLater(host.takeBackFocus)
        }
    }
    function takeBackFocus() {
        if (open && current !== null && !isInside(Window.activeFocusItem))
            current.takeFocus()
    }
    function focusIsOutside() {
        return Window.activeFocusItem !== null && !isInside(Window.activeFocusItem)
    }
    function isInside(item) {
        for (var parentItem = item; parentItem !== null; parentItem = parentItem.parent) {
            if (parentItem === host)
                return true
        }
        return false
    }

    Component {
        id: answerComponent
        QtObject {
            id: answerObject
            signal answer(bool answer)
            signal answerText(string answer)
            // The asker has gone: the question is taken back unanswered.
            function withdraw() { host.withdraw(answerObject) }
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
        var request = { kind: aKind, title: title, message: message, yes: yes, no: no, password: password,
                        answer: answerComponent.createObject(host) }
        if (open && pending) {
            waiting.push(request)
        } else {
            display(request)
        }
        return request.answer
    }
    function display(request) {
        var box = boxOf(request.kind)
        current = box
        box.title = request.title
        box.message = request.message
        box.guideYes = request.yes
        box.guideNo = request.no
        box.password = request.password
        kind = request.kind
        pending = request.answer
        box.prepare()
    }
    // The next waiting box, or none: the host closes.
    function showNext() {
        if (waiting.length > 0) {
            display(waiting.shift())
        } else {
            open = false
        }
    }
    function openErrorMessageBox(message) { return show("error", "Error", message, false, false, false) }
    function openErrorMessageBoxTitle(title, message) { return show("error", title, message, false, false, false) }
    function openQuestionMessageBox(title, message) { return show("question", title, message, false, false, false) }
    function openQuestionMessageBoxGuide(title, message, guideYes, guideNo) {
        return show("question", title, message, guideYes, guideNo, false)
    }
    function openTextQuestionBox(title, message, password) { return show("text", title, message, false, false, password) }

    function finish(value, text) {
        var answered = pending
        var answeredKind = kind
        if (!answered) {
            open = false
            return
        }
        pending = null
        showNext()
        if (answeredKind === "text")
            answered.answerText(value ? text : "")
        else
            answered.answer(value)
        answered.destroy()
    }
    function withdraw(answer) {
        if (answer === pending) {
            pending = null
            showNext()
        } else {
            for (var i = 0; i < waiting.length; ++i) {
                if (waiting[i].answer === answer) {
                    waiting.splice(i, 1)
                    break
                }
            }
        }
        answer.destroy()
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
