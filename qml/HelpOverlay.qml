import QtQuick 2.15
import "Style"
import "Keyboard.js" as Keyboard

// A short guide over the whole window, with the log file and the version.
Rectangle {
    id: overlay
    signal clicked()
    color: Qt.rgba(0, 0, 0, 0.8)

    // Addresses the build names; an empty one is not shown.
    function address(name) { return theState[name] !== undefined ? theState[name] : "" }
    readonly property string issueTracker: address("issueTrackerUrl")
    readonly property string downloadPage: address("downloadUrl")
    readonly property string chat: address("chatUrl")
    readonly property string feedback: address("feedbackUrl")
    readonly property string shortcuts: (issueTracker !== "" ? ["F7 - Bugtracker"] : [])
                                        .concat(downloadPage !== "" ? ["F3 - Downloadpage"] : []).join("\n")

    function logFileUrl() {
        var path = theState.logFilePath.replace(/\\/g, "/")
        return (Qt.platform.os === "windows" ? "file:///" : "file://") + path
    }

    // While shown it has the keyboard: Escape closes it, Tab goes round its links only
    // (which are no stops of the window's chain, or Tab would lead out of the overlay).
    focus: true
    Component.onCompleted: forceActiveFocus()
    onVisibleChanged: if (visible) forceActiveFocus()
    Accessible.role: Accessible.Dialog
    Accessible.name: "Help"
    Keys.onEscapePressed: overlay.clicked()
    readonly property var focusables: [chatLink, feedbackLink, logfileLink, closeText]
    Keys.onTabPressed: Keyboard.cycle(focusables, 1)
    Keys.onBacktabPressed: Keyboard.cycle(focusables, -1)

    MouseArea {
        anchors.fill: parent
        onClicked: overlay.clicked()
    }
    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80 * Scaling.dpr, 800 * Scaling.dpr)
        spacing: 18 * Scaling.dpr
        Text {
            text: "This is the help overlay ..."
            font.bold: true
            font.pixelSize: 24 * Scaling.dpr
            color: Colors.brightText
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: "There is not much here at the moment ..."
            font.pixelSize: 16 * Scaling.dpr
            color: Colors.brightText
        }
        Text {
            visible: overlay.shortcuts !== ""
            text: "Please note the following shortcuts:"
            font.pixelSize: 16 * Scaling.dpr
            color: Colors.brightText
        }
        Text {
            objectName: "helpShortcuts"
            visible: overlay.shortcuts !== ""
            text: overlay.shortcuts
            font.pixelSize: 16 * Scaling.dpr
            color: Colors.brightText
        }
        Text {
            objectName: "terminalKeys"
            text: "Ctrl+` - Open or close the terminal (or click the status line)\n"
                  + "Ctrl+Tab - Leave the terminal (F1, F3, F5 and F7 go to the program while it has the focus)\n"
                  + "Ctrl+Shift+C / Ctrl+Shift+V - Copy / paste in the terminal"
            font.pixelSize: 16 * Scaling.dpr
            color: Colors.brightText
        }
        Row {
            spacing: 30 * Scaling.dpr
            Link {
                id: chatLink
                objectName: "helpChatLink"
                visible: overlay.chat !== ""
                text: "<a href=\"" + overlay.chat + "\">Community chat</a>"
                name: "Community chat"
                font.pixelSize: 16 * Scaling.dpr
                onLinkActivated: Qt.openUrlExternally(overlay.chat)
            }
            Link {
                id: feedbackLink
                objectName: "helpFeedbackLink"
                visible: overlay.feedback !== ""
                text: "<a href=\"" + overlay.feedback + "\">Send feedback</a>"
                name: "Send feedback"
                font.pixelSize: 16 * Scaling.dpr
                onLinkActivated: Qt.openUrlExternally(overlay.feedback)
            }
        }
    }
    Text {
        id: closeText
        objectName: "helpClose"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20 * Scaling.dpr
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Click to close the help overlay (F1 to reopen)"
        font.pixelSize: 20
        color: Colors.brightText
        Accessible.role: Accessible.Button
        Accessible.name: "Close the help overlay"
        Accessible.onPressAction: overlay.clicked()
        Keys.onReturnPressed: overlay.clicked()
        Keys.onEnterPressed: overlay.clicked()
        Keys.onSpacePressed: overlay.clicked()
        FocusFrame {}
    }
    Link {
        id: logfileLink
        objectName: "openLogfile"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 20 * Scaling.dpr
        text: "<a href=\"log\">Open Logfile</a>"
        name: "Open Logfile"
        font.pixelSize: 14 * Scaling.dpr
        onLinkActivated: Qt.openUrlExternally(overlay.logFileUrl())
    }
    Text {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20 * Scaling.dpr
        text: theState.versionString
        font.pixelSize: 14 * Scaling.dpr
        color: Colors.brightTextOpaque
    }

    // A link of the overlay: opened by a click, or by Return once Tab has reached it.
    component Link: Text {
        property string name: ""
        textFormat: Text.StyledText
        linkColor: "#9999ff"
        Accessible.role: Accessible.Link
        Accessible.name: name
        Accessible.onPressAction: linkActivated("")
        Keys.onReturnPressed: linkActivated("")
        Keys.onEnterPressed: linkActivated("")
        Keys.onSpacePressed: linkActivated("")
        FocusFrame {}
    }
}
