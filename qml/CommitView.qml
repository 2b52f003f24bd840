import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import Qt.labs.settings 1.0
import "Style"

// The commit view: the changes (with the staging area when the index differs from both
// sides) above, the commit form below.
Item {
    id: view
    readonly property var diffModel: typeof theDiffModel !== "undefined" ? theDiffModel : null
    readonly property var workDirModel: theState.workDirDiffModel
    readonly property var stagedModel: theState.stagingDiffModel
    readonly property bool merging: theState.merging === true
    readonly property bool hasDiff: diffModel !== null && diffModel.hasDiff
    readonly property bool hasStaged: stagedModel !== null && stagedModel.hasDiff
    readonly property bool hasWorkDir: workDirModel !== null && workDirModel.hasDiff
    readonly property bool stagingArea: (diffModel !== null && diffModel.hasPartly)
                                        || (!hasDiff && (hasStaged || hasWorkDir)) || theState.amendCommit
    readonly property bool idle: !theState.hasActiveAction
    // The keyboard's item before the current one: tells whether Tab or Shift+Tab reached the
    // folded form.
    readonly property Item focusNow: Window.activeFocusItem
    property Item focusLast: null
    property Item focusBefore: null
    onFocusNowChanged: {
        focusBefore = focusLast
        focusLast = focusNow
    }
    // The commit form needs an identity first.
    signal needUserData()

    function focusForm() { titleInput.forceActiveFocus() }
    // Shown again (the view is made once): the form takes the keyboard once more.
    onVisibleChanged: if (visible) Qt.callLater(focusForm)
    function commit() {
        theState.commitTitle = titleInput.text
        theState.commitBody = bodyInput.text
        theState.commitBranch = branchInput.text
        if (!theState.userConfigured()) {
            view.needUserData()
            return
        }
        theState.onPressedCommit(titleInput.text, bodyInput.text)
        titleInput.forceActiveFocus()
    }

    // The form outlives the program in the group "commit".
    Settings {
        id: formSettings
        category: "commit"
        property string title: ""
        property string body: ""
        property string branch: ""
        property bool branchNameChecked: false
    }
    Component.onCompleted: {
        if (theState.commitTitle === "" && theState.commitBody === "" && !theState.amendCommit) {
            theState.commitTitle = formSettings.title
            theState.commitBody = formSettings.body
            theState.commitBranch = formSettings.branch
        }
    }
    Connections {
        target: theState
        function onCommitTitleChanged() { formSettings.title = theState.commitTitle }
        function onCommitBodyChanged() { formSettings.body = theState.commitBody }
        function onCommitBranchChanged() { formSettings.branch = theState.commitBranch }
        function onCommitBranchCheckBoxStatusChanged() { formSettings.branchNameChecked = theState.commitBranchCheckBoxStatus }
        function onAmendCommitChanged() { amendBox.checked = theState.amendCommit }
    }

    Flickable {
        id: changes
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: form.top
        anchors.margins: 12 * Scaling.dpr
        clip: true
        contentHeight: changeColumn.height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: changeColumn
            width: changes.width - 14 * Scaling.dpr
            spacing: 8 * Scaling.dpr

            Row {
                visible: view.merging
                spacing: 10 * Scaling.dpr
                GuideButton {
                    objectName: "abortMerge"
                    visible: typeof theState.abortMerge === "function"
                    text: "Abort Merge"
                    guideActive: true
                    enabled: view.idle
                    onClicked: theState.abortMerge()
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !view.hasDiff && !view.hasStaged
                    text: "It seems the merge has been resolved into an empty diff. Please commit to finish it."
                    font.pixelSize: 14 * Scaling.dpr
                    color: Colors.brightText
                }
            }

            // The staging area: what the working tree adds, and what is staged.
            Rectangle {
                objectName: "workDirArea"
                visible: view.stagingArea
                width: parent.width
                height: workDirColumn.height + 16 * Scaling.dpr
                color: "transparent"
                border.color: Colors.redBackgroundLight
                border.width: 2 * Scaling.dpr
                radius: 4 * Scaling.dpr
                Column {
                    id: workDirColumn
                    x: 8 * Scaling.dpr
                    y: 8 * Scaling.dpr
                    width: parent.width - 16 * Scaling.dpr
                    spacing: 6 * Scaling.dpr
                    Row {
                        spacing: 10 * Scaling.dpr
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Workdir changes"
                            font.pixelSize: 16 * Scaling.dpr
                            color: Colors.brightText
                        }
                        GuideButton {
                            objectName: "stageAll"
                            text: "Stage all"
                            enabled: view.idle && view.hasWorkDir
                            onClicked: theState.addAllFiles(view.workDirModel)
                        }
                        GuideButton {
                            objectName: "discardAll"
                            text: "Discard all"
                            enabled: view.idle && view.hasWorkDir
                            onClicked: theState.discardChangesSafe(".", true)
                        }
                    }
                    CommitFileList {
                        objectName: "workDirList"
                        width: parent.width
                        kind: "workdir"
                        diffModel: view.workDirModel
                    }
                }
            }
            Rectangle {
                objectName: "stagedArea"
                visible: view.stagingArea
                width: parent.width
                height: stagedColumn.height + 16 * Scaling.dpr
                color: "transparent"
                border.color: Colors.greenBackgroundLight
                border.width: 2 * Scaling.dpr
                radius: 4 * Scaling.dpr
                Column {
                    id: stagedColumn
                    x: 8 * Scaling.dpr
                    y: 8 * Scaling.dpr
                    width: parent.width - 16 * Scaling.dpr
                    spacing: 6 * Scaling.dpr
                    Row {
                        spacing: 10 * Scaling.dpr
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Staged changes"
                            font.pixelSize: 16 * Scaling.dpr
                            color: Colors.brightText
                        }
                        GuideButton {
                            objectName: "unstageAll"
                            text: "Unstage all"
                            enabled: view.idle && view.hasStaged
                            onClicked: theState.resetAllFiles(view.stagedModel)
                        }
                    }
                    CommitFileList {
                        objectName: "stagedList"
                        width: parent.width
                        kind: "staged"
                        diffModel: view.stagedModel
                    }
                }
            }

            // Without a staging area: the working tree against HEAD, with check boxes.
            Row {
                visible: !view.stagingArea && view.hasDiff
                spacing: 10 * Scaling.dpr
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Changes in the working directory"
                    font.pixelSize: 16 * Scaling.dpr
                    color: Colors.brightText
                }
                GuideButton {
                    objectName: "plainStageAll"
                    text: "Stage all"
                    enabled: view.idle
                    onClicked: theState.addAllFiles(view.diffModel)
                }
                GuideButton {
                    objectName: "plainDiscardAll"
                    text: "Discard all"
                    enabled: view.idle
                    onClicked: theState.discardChangesSafe(".", false)
                }
                GuideButton {
                    objectName: "plainUnstageAll"
                    visible: view.hasStaged
                    text: "Unstage all"
                    enabled: view.idle
                    onClicked: theState.resetAllFiles(view.stagedModel)
                }
            }
            CommitFileList {
                objectName: "diffList"
                visible: !view.stagingArea
                width: parent.width
                kind: "plain"
                diffModel: view.diffModel
            }
            Text {
                visible: !view.hasDiff && !view.hasStaged && !view.merging
                text: "Nothing to commit."
                font.pixelSize: 16 * Scaling.dpr
                color: Colors.brightText
            }
        }
    }

    // The commit form. It folds into one line ("Commit: " and the title) while neither the
    // pointer nor the keyboard is in it, so the diffs get the room; with nothing to show
    // above it stays open.
    FocusScope {
        id: form
        objectName: "commitForm"
        readonly property bool expanded: hover.hovered || fullForm.activeFocus
                                         || !(view.hasDiff || view.hasStaged || view.hasWorkDir)
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: (expanded ? formColumn.height : collapsedLine.height) + 20 * Scaling.dpr
        HoverHandler { id: hover }
        Rectangle {
            anchors.fill: parent
            color: Colors.brightBackground
        }
        Row {
            id: collapsedLine
            objectName: "commitFormCollapsed"
            visible: !form.expanded
            x: 12 * Scaling.dpr
            y: 10 * Scaling.dpr
            width: parent.width - 24 * Scaling.dpr
            spacing: 10 * Scaling.dpr
            Text {
                objectName: "collapsedCommitTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - collapsedCommit.width - parent.spacing
                text: "Commit: " + theState.commitTitle
                elide: Text.ElideRight
                font.family: "Courier"
                font.pixelSize: 14 * Scaling.dpr
                color: Colors.darkText
                TapHandler { onTapped: titleInput.forceActiveFocus() }
            }
            GuideButton {
                id: collapsedCommit
                objectName: "collapsedCommitButton"
                text: theState.amendCommit ? "Amend" : "Commit"
                guideActive: true
                enabled: view.idle
                Accessible.name: "Commit"
                onClicked: view.commit()
                // Up opens the form at its title.
                Keys.onUpPressed: titleInput.forceActiveFocus()
                // Reached with Tab, the form opens at its first field; with Shift+Tab, at its
                // Commit button.
                onActiveFocusChanged: {
                    if (!activeFocus)
                        return
                    // The window may tell of the move before or after this item does.
                    var from = view.focusNow === collapsedCommit ? view.focusBefore : view.focusLast
                    var backwards = from !== null && from === nextItemInFocusChain(true)
                    // Moved once this focus change is complete, or the change ends here again.
                    Qt.callLater(function() {
                        if (!collapsedCommit.activeFocus)
                            return
                        if (backwards)
                            fullCommit.forceActiveFocus(Qt.BacktabFocusReason)
                        else
                            branchBox.forceActiveFocus(Qt.TabFocusReason)
                    })
                }
            }
        }
        FocusScope {
            id: fullForm
            visible: form.expanded
            focus: true
            anchors.left: parent.left
            anchors.right: parent.right
            height: formColumn.height + 20 * Scaling.dpr
            Column {
                id: formColumn
                x: 12 * Scaling.dpr
                y: 10 * Scaling.dpr
                width: parent.width - 24 * Scaling.dpr
                spacing: 6 * Scaling.dpr

                Row {
                    width: parent.width
                    spacing: 10 * Scaling.dpr
                    FocusCheckBox {
                        id: branchBox
                        objectName: "commitBranchCheckBox"
                        text: "Create branch"
                        checked: theState.commitBranchCheckBoxStatus
                        onToggled: theState.setCommitBranchCheckboxUserChoice(checked)
                        KeyNavigation.right: branchInput
                        KeyNavigation.down: titleInput
                    }
                    LineInput {
                        id: branchInput
                        objectName: "commitBranchInput"
                        inputObjectName: "commitBranchText"
                        // What the two check boxes leave (they keep their whole labels at any scale).
                        width: Math.max(120 * Scaling.dpr, parent.width - branchBox.width - amendBox.width - 2 * parent.spacing)
                        anchors.verticalCenter: parent.verticalCenter
                        defaultText: "Branchname to create for first commit"
                        enabled: branchBox.checked
                        text: theState.commitBranch
                        accessibleName: "Branch name"
                        onTextChanged: if (text !== theState.commitBranch) theState.commitBranch = text
                        onAccepted: view.commit()
                        KeyNavigation.left: branchBox
                        KeyNavigation.right: amendBox
                        KeyNavigation.down: titleInput
                    }
                    FocusCheckBox {
                        id: amendBox
                        objectName: "amendCheckBox"
                        text: "Amend last commit"
                        checked: theState.amendCommit
                        onToggled: {
                            theState.commitBranch = branchInput.text
                            theState.commitTitle = titleInput.text
                            theState.commitBody = bodyInput.text
                            theState.amendCommit = checked
                            checked = Qt.binding(function() { return theState.amendCommit })
                        }
                        KeyNavigation.left: branchInput
                        KeyNavigation.down: titleInput
                    }
                }
                LineInput {
                    id: titleInput
                    objectName: "commitTitleInput"
                    inputObjectName: "commitTitleText"
                    width: parent.width
                    defaultText: "Description"
                    focus: true
                    text: theState.commitTitle
                    accessibleName: "Commit title"
                    onTextChanged: if (text !== theState.commitTitle) theState.commitTitle = text
                    onAccepted: view.commit()
                    KeyNavigation.up: branchBox
                    KeyNavigation.down: bodyInput
                }
                ScrollView {
                    width: parent.width
                    height: 90 * Scaling.dpr
                    TextArea {
                        id: bodyInput
                        objectName: "commitBodyInput"
                        text: theState.commitBody
                        placeholderText: "Why is that good?\n\nHow did you solve that?"
                        wrapMode: TextEdit.NoWrap
                        selectByMouse: true
                        activeFocusOnTab: true
                        font.family: "Courier"
                        font.pixelSize: 14 * Scaling.dpr
                        Accessible.role: Accessible.EditableText
                        Accessible.name: "Commit body"
                        background: Rectangle {
                            color: "#ffffff"
                            border.color: bodyInput.activeFocus ? Colors.focusMark : Colors.greyBorder
                            border.width: bodyInput.activeFocus ? 2 * Scaling.dpr : Math.max(1, Scaling.dpr)
                        }
                        onTextChanged: if (text !== theState.commitBody) theState.commitBody = text
                        onActiveFocusChanged: if (!activeFocus) theState.commitBody = text
                        // Tab moves on as everywhere else: a message has no use for tab characters.
                        Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                        Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                        // Up from the first line goes to the title.
                        Keys.onUpPressed: {
                            if (cursorRectangle.y < font.pixelSize)
                                titleInput.forceActiveFocus()
                            else
                                event.accepted = false
                        }
                        Keys.onPressed: {
                            if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                    && (event.modifiers & Qt.ControlModifier)) {
                                view.commit()
                                event.accepted = true
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            acceptedButtons: Qt.RightButton
                            onClicked: bodyMenu.popup()
                        }
                        ContextMenu {
                            id: bodyMenu
                            MenuItem { text: "Copy"; onTriggered: bodyInput.copy() }
                            MenuItem { text: "Paste"; onTriggered: bodyInput.paste() }
                        }
                    }
                }
                Row {
                    spacing: 10 * Scaling.dpr
                    GuideButton {
                        id: fullCommit
                        objectName: "commitButton"
                        text: theState.amendCommit ? "Amend" : "Commit"
                        guideActive: true
                        enabled: view.idle
                        onClicked: view.commit()
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Ctrl+Return commits from the body"
                        font.pixelSize: 12 * Scaling.dpr
                        color: Colors.greyedText
                    }
                }
            }
        }
    }
    Keys.onEscapePressed: theState.onCancelActiveAction()
}
