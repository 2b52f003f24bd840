import QtQuick 2.15
import QtQuick.Window 2.15
import Qt.labs.settings 1.0
import "Style"

// The root window. Its first frame shows only the layout's bars; what they hold
// (WindowContent.qml) is built right after that frame, while the window is on the screen.
Window {
    id: root
    objectName: "mainWindow"
    visible: true
    title: "Lorvane"
    color: Colors.actionAreaBackground

    // Scale of every size: 1.0 at normal display scaling, about 1.5 at 150 %.
    readonly property real dpr: Qt.platform.os === "osx" ? 1 : scaleMetrics.advanceWidth / 400
    minimumWidth: 640 * dpr
    minimumHeight: 320 * dpr
    width: 1024 * dpr
    height: 768 * dpr

    // Remembered layout (0: not placed yet).
    property bool showHelpOverlay: true
    property real leftAreaWidth: 0
    property real footerHandlePos: 0
    property bool footerOpen: false

    readonly property real headLineHeight: 40 * dpr
    readonly property real footerBarHeight: 40 * dpr
    readonly property real chooserMinimum: 200 * dpr
    readonly property real chooserMaximum: Math.max(chooserMinimum, width / 2)
    readonly property real footerMinimum: headLineHeight
    readonly property real footerMaximum: height * 0.9
    readonly property real chooserWidth: Math.max(chooserMinimum, Math.min(chooserMaximum, leftAreaWidth))
    readonly property real footerTop: footerOpen
                                      ? Math.max(footerMinimum, Math.min(footerMaximum, footerHandlePos))
                                      : height - footerBarHeight
    readonly property var repositoryModel: typeof theRepositoryModel !== "undefined" ? theRepositoryModel : null
    readonly property bool chooserOpen: theState.chooserState === "open"

    Settings {
        property alias x: root.x
        property alias y: root.y
        property alias width: root.width
        property alias height: root.height
        property alias showHelpOverlay: root.showHelpOverlay
        property alias leftAreaWidth: root.leftAreaWidth
        property alias footerHandlePos: root.footerHandlePos
        property alias footerOpen: root.footerOpen
    }

    TextMetrics {
        id: scaleMetrics
        text: "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"
    }
    Binding {
        target: Scaling
        property: "dpr"
        value: root.dpr
    }

    function clamp(value, low, high) { return Math.max(low, Math.min(high, value)) }
    function placeHandles() {
        leftAreaWidth = leftAreaWidth === 0 ? chooserMaximum * 2 / 3 : clamp(leftAreaWidth, chooserMinimum, chooserMaximum)
        footerHandlePos = footerHandlePos === 0 ? height - footerMaximum * 2 / 3
                                                : clamp(footerHandlePos, footerMinimum, footerMaximum)
    }
    function clearVersionSelection() { if (content.item) content.item.clearVersionSelection() }
    function toggleHelpOverlay() {
        if (content.item)
            content.item.toggleHelpOverlay()
        else
            showHelpOverlay = !showHelpOverlay
    }
    // Other documents reach the branch switcher through the window.
    readonly property var switchBranchPopup: content.item ? content.item.switchBranchPopup : null

    Component.onCompleted: {
        theState.mainWindowIsShown()
        console.log("Platform: '" + Qt.platform.os + "'")
        console.log("device pixel ratio: " + dpr)
        placeHandles()
    }

    // The bars of the layout, in their colours, until the content covers them.
    Item {
        anchors.fill: parent
        visible: content.status !== Loader.Ready
        Rectangle {
            width: root.chooserWidth
            height: root.headLineHeight
            color: Colors.headLine
        }
        Rectangle {
            x: root.chooserWidth
            width: root.width - x
            height: root.headLineHeight
            color: Colors.headLine
        }
        Rectangle {
            y: root.headLineHeight
            width: root.chooserWidth
            height: root.chooserOpen ? root.footerTop - y : 0
            color: Colors.headLine
        }
        Rectangle {
            y: root.footerTop
            width: root.width
            height: root.height - y
            color: Colors.footer
        }
    }

    // The native side makes it active once the first frame has been shown. (Made
    // asynchronously it would take three to four times longer, in many small steps.)
    Loader {
        id: content
        objectName: "windowContent"
        anchors.fill: parent
        active: false
        source: "WindowContent.qml"
    }
}
