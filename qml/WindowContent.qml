import QtQuick 2.15
import QtQuick.Window 2.15
import tarnholt 1.0
import "Style"
import "Keyboard.js" as Keyboard

// Everything the root window shows: chooser on the left, head line and action area on the
// right, footer at the bottom; message boxes and the help overlay above everything. The
// root window (main.qml) loads it once its first frame is on the screen; sizes and the
// remembered layout are that window's, reached by its id `root` from the loading context.
Item {
    id: content

    function clearVersionSelection() { footer.clearVersionSelection() }
    // The overlay takes the keyboard while shown and gives it back when it goes.
    property Item focusBeforeOverlay: null
    function toggleHelpOverlay() {
        if (!root.showHelpOverlay)
            focusBeforeOverlay = root.activeFocusItem
        root.showHelpOverlay = !root.showHelpOverlay
        if (!root.showHelpOverlay) {
            clearVersionSelection()
            Keyboard.giveBack(focusBeforeOverlay, background)
        }
    }

    // A click on the empty background takes the keyboard focus from inputs (so the window's
    // shortcuts apply again) and clears the version selection.
    MouseArea {
        id: background
        objectName: "background"
        anchors.fill: parent
        onPressed: forceActiveFocus()
        onClicked: content.clearVersionSelection()
    }

    // Declared in reading order, which is the order Tab visits them in: the chooser, the
    // head line, the control column, the view and the footer. `z` keeps what covers what.
    RepositoryChooser {
        id: chooser
        objectName: "repositoryChooser"
        // Its tree unfolds over the control column.
        z: 1
        x: 0
        y: 0
        width: root.chooserWidth
        height: root.footerTop
        open: root.chooserOpen
        enabled: theState.repositoryEnabled
        onClickedHeadLine: theState.onClickedHeadLine()
        onClickedItem: {
            if (typeof theState.onRepositoryItemSelected === "function")
                theState.onRepositoryItemSelected(index)
        }
        onPickedAt: headLine.animateFrom(Qt.point(point.x - root.chooserWidth, point.y))
    }

    // Drag handle between the chooser and the action area.
    Item {
        id: chooserHandle
        objectName: "chooserHandle"
        z: 1
        x: root.chooserWidth - width / 2
        y: 0
        width: 8 * root.dpr
        height: root.footerTop
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.SplitHCursor
            property real pressX: 0
            onPressed: pressX = mouse.x
            onPositionChanged: {
                var wanted = chooserHandle.x + width / 2 + mouse.x - pressX
                root.leftAreaWidth = root.clamp(wanted, root.chooserMinimum, root.chooserMaximum)
            }
        }
    }

    HeadLine {
        id: headLine
        objectName: "headLine"
        x: root.chooserWidth
        y: 0
        width: root.width - x
        height: root.headLineHeight
    }

    ControlColumn {
        id: controlColumn
        objectName: "controlColumn"
        readonly property bool shown: hasControls
                                      && (root.chooserOpen || (root.repositoryModel !== null && root.repositoryModel.hasSelection))
        x: shown ? 0 : -width
        y: root.headLineHeight
        width: root.chooserWidth
        height: root.footerTop - y
        visible: shown || x > -width
        Behavior on x { NumberAnimation { duration: 200 } }
        onClickedButton: content.clearVersionSelection()
    }

    // Right of the control column: it takes the column's place while the column is out of view.
    Item {
        id: actionArea
        objectName: "actionArea"
        x: root.chooserOpen ? root.chooserWidth : Math.max(0, controlColumn.x + controlColumn.width)
        y: root.headLineHeight
        width: root.width - x
        height: root.footerTop - y
        clip: true
        readonly property string state: theState.mainState
        property real slide: 0
        onStateChanged: slideIn.restart()

        NumberAnimation {
            id: slideIn
            target: actionArea
            property: "slide"
            from: 40 * root.dpr
            to: 0
            duration: 200
            easing.type: Easing.OutQuad
        }

        Item {
            id: views
            anchors.fill: parent
            anchors.leftMargin: actionArea.slide
            function focusShownView() {
                for (var i = 0; i < children.length; ++i) {
                    var view = children[i]
                    if (!view.visible)
                        continue
                    var item = view.item !== undefined ? view.item : view
                    if (item !== null) {
                        item.forceActiveFocus()
                        return
                    }
                }
            }

            LazyView {
                shown: actionArea.state === "Overview"
                sourceComponent: Component { OverviewView { objectName: "overview" } }
            }
            LazyView {
                shown: actionArea.state === "GuideView"
                sourceComponent: Component { GuideView { objectName: "guideView" } }
            }
            // These two are made when the native side asks for them by name (build()), before
            // it shows them.
            LazyView {
                id: newRepositoryViewLoader
                shown: actionArea.state === "NewRepositoryView"
                sourceComponent: Component { NewRepositoryView { objectName: "newRepositoryView" } }
            }
            LazyView {
                id: cloneRepositoryViewLoader
                shown: actionArea.state === "CloneRepositoryView"
                sourceComponent: Component { CloneRepositoryView { objectName: "cloneRepositoryView" } }
            }
            LazyView {
                shown: actionArea.state === "Scanning"
                sourceComponent: Component { WaitingView { objectName: "waitingView" } }
            }
            LazyView {
                shown: actionArea.state === "UnavailableRepository"
                sourceComponent: Component { UnavailableView { objectName: "unavailableView" } }
            }

            // Views of the commit workflow
            LazyView {
                id: commitViewLoader
                shown: actionArea.state === "CommitView"
                sourceComponent: Component {
                    CommitView {
                        objectName: "commitView"
                        onNeedUserData: content.popup("userDataPopup").open()
                        Component.onCompleted: focusForm()
                    }
                }
            }

            // Views of the branch workflow
            LazyView {
                shown: actionArea.state === "BranchView"
                sourceComponent: Component { BranchView { objectName: "branchView"; focus: true } }
            }

            // Views of the remote workflows (update, push, merge)
            LazyView {
                shown: actionArea.state === "UpdateView"
                sourceComponent: Component { UpdateView { objectName: "updateView"; focus: true } }
            }
            LazyView {
                shown: actionArea.state === "PushView"
                sourceComponent: Component { PushView { objectName: "pushView"; focus: true } }
            }
            LazyView {
                shown: actionArea.state === "MergeView"
                sourceComponent: Component { MergeView { objectName: "mergeView"; focus: true } }
            }

        }
    }

    Footer {
        id: footer
        objectName: "footer"
        // Above the chooser's column and what reaches below it.
        z: 1
        x: 0
        y: root.footerTop
        width: root.width
        height: root.height - y
        open: root.footerOpen
        onToggleHelp: content.toggleHelpOverlay()
        onToggleOpen: root.footerOpen = !root.footerOpen
    }

    // Drag handle on the footer's top edge; it moves the footer only while it is open.
    Item {
        id: footerHandle
        objectName: "footerHandle"
        z: 1
        x: 0
        y: root.footerTop - height / 2
        width: root.width
        height: 8 * root.dpr
        enabled: root.footerOpen
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.SplitVCursor
            property real pressY: 0
            onPressed: pressY = mouse.y
            onPositionChanged: {
                var wanted = root.footerTop + mouse.y - pressY
                root.footerHandlePos = root.clamp(wanted, root.footerMinimum, root.footerMaximum)
            }
        }
    }

    // Above everything but the help overlay; while a box is open it comes above the
    // overlay too, so a question asked at first start can be seen and answered.
    MessageBoxHost {
        id: messageBox
        objectName: "messageBox"
        anchors.fill: parent
        fallbackFocus: background
        z: open ? 2 : 0
        onFocusLost: views.focusShownView()
    }

    // The popups are made the first time they are asked for (by popup() or build()).
    property var popups: ({})
    readonly property var popupComponents: ({
        "settingsPopup": settingsPopupComponent,
        "userDataPopup": userDataPopupComponent,
        "workflowChooser": workflowChooserComponent,
        "switchBranchPopup": switchBranchPopupComponent
    })
    function popup(name) {
        var made = popups[name]
        if (made === undefined) {
            made = popupComponents[name].createObject(content, { objectName: name })
            popups[name] = made
        }
        return made
    }
    // The object of that name, made now if it is made on first use; null for other names.
    function build(name) {
        if (popupComponents[name] !== undefined)
            return popup(name)
        var loaders = { "newRepositoryView": newRepositoryViewLoader,
                        "cloneRepositoryView": cloneRepositoryViewLoader }
        var loader = loaders[name]
        if (loader === undefined)
            return null
        loader.active = true
        return loader.item
    }

    // Popups of the commit workflow
    Component { id: settingsPopupComponent; SettingsPopup {} }
    Component { id: userDataPopupComponent; UserDataPopup {} }
    Component { id: workflowChooserComponent; WorkflowChooser {} }
    Connections {
        target: theState
        function onHintWorkflowChooser() { content.popup("workflowChooser").open() }
    }
    Connections {
        target: controlColumn
        function onOpenSettings() { content.popup("settingsPopup").open() }
    }
    Connections {
        target: headLine
        function onChooseWorkflow() { content.popup("workflowChooser").open() }
    }

    // Popups of the branch workflow; other documents reach this one through the window.
    Component { id: switchBranchPopupComponent; SwitchBranchPopup {} }
    readonly property QtObject switchBranchPopup: QtObject {
        function openFrom(start) { content.popup("switchBranchPopup").openFrom(start) }
    }

    // Popups of the remote workflows

    LazyView {
        z: 1
        shown: root.showHelpOverlay
        sourceComponent: Component {
            HelpOverlay {
                objectName: "helpOverlay"
                onClicked: content.toggleHelpOverlay()
            }
        }
    }

    // While the terminal has the focus the function keys belong to the program in it.
    Shortcut { key: "F1"; enabled: !footer.terminalFocused; onActivated: content.toggleHelpOverlay() }
    Shortcut {
        key: "F5"
        enabled: typeof theState.startLoadRepository === "function" && !footer.terminalFocused
        onActivated: theState.startLoadRepository()
    }
    // The issue tracker and the download page only when the build names them.
    Shortcut {
        key: "F7"
        enabled: theState.issueTrackerUrl !== undefined && theState.issueTrackerUrl !== "" && !footer.terminalFocused
        onActivated: Qt.openUrlExternally(theState.issueTrackerUrl)
    }
    Shortcut {
        key: "F3"
        enabled: theState.downloadUrl !== undefined && theState.downloadUrl !== "" && !footer.terminalFocused
        onActivated: Qt.openUrlExternally(theState.downloadUrl)
    }
    // Text inputs and the terminal keep these keys (Ctrl+W deletes a word in a shell).
    Shortcut { key: "Ctrl+W"; yieldToTextInput: true; onActivated: Qt.quit() }
    Shortcut { key: "Ctrl+Q"; yieldToTextInput: true; onActivated: Qt.quit() }
    // Opens and closes the terminal of the selected repository, also from inside it.
    Shortcut {
        objectName: "terminalShortcut"
        key: "Ctrl+`"
        enabled: footer.canToggle
        onActivated: footer.toggleOpen()
    }
}
