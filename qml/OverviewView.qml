import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import tarnholt 1.0
import "Style"
import "fonts/awesome/fontawesome.js" as FontAwesome

// What there is to do in the repository, the changes of the working tree and the log of
// the upstream branch. Task buttons whose operation the program does not offer are left out.
ListView {
    id: overview
    readonly property var logModel: typeof theLogModel !== "undefined" ? theLogModel : null
    readonly property var diffModel: typeof theDiffModel !== "undefined" ? theDiffModel : null
    readonly property bool hasDiff: diffModel !== null && diffModel.hasDiff
    readonly property bool hasStagedDiff: theState.stagingDiffModel ? theState.stagingDiffModel.hasDiff === true : false
    readonly property bool merging: theState.merging === true
    readonly property int canUpdate: logModel !== null ? logModel.canUpdate : LogModel.UpdateStateUnknown
    readonly property bool diverged: canUpdate === LogModel.UpdateStateHasDiverged
    readonly property string workflow: theState.workflow !== undefined ? String(theState.workflow) : ""
    readonly property bool branchFlow: workflow === "1" || workflow === "2"
                                       || workflow === "feature-branch" || workflow === "git-flow"
    readonly property bool doviraVaz: workflow === "3" || workflow === "dovira-vaz"
    readonly property bool mergeBranch: theState.isMergeBranch === true
    readonly property string branchName: theState.branchName !== undefined ? theState.branchName
                                         : (typeof thePushModel !== "undefined" ? thePushModel.branch : "")

    readonly property bool uncommitted: hasDiff || hasStagedDiff || merging
    readonly property bool suggestFetch: theState.suggestFetch === true
    readonly property bool updatePossible: canUpdate === LogModel.UpdateStateCanUpdate
    readonly property bool mergeSuggested: diverged && ((branchFlow && mergeBranch) || doviraVaz)
    readonly property bool pushSuggested: theState.pushMakesSense === true || (diverged && branchFlow && !mergeBranch)
    // Until the program knows its to-do state itself, uncommitted changes are the to-do.
    readonly property bool thingsTodo: theState.haveThingsTodo !== undefined ? theState.haveThingsTodo === true : uncommitted

    function has(name) { return typeof theState[name] === "function" }

    clip: true
    spacing: 3 * Scaling.dpr
    leftMargin: 20 * Scaling.dpr
    rightMargin: 20 * Scaling.dpr
    topMargin: 16 * Scaling.dpr
    bottomMargin: 16 * Scaling.dpr
    boundsBehavior: Flickable.StopAtBounds
    // No row is current until the keyboard picks one: a current row below the fold would
    // scroll the open tasks out of view.
    currentIndex: -1
    // The commit row the keyboard is on, and whether it is there (LogKeys has the focus).
    property int keyRow: 0
    property bool rowsFocused: false
    // The list keeps its first row in place when the header above it grows (a diff opened,
    // a task shown): a view the user has not scrolled stays at the top instead.
    property bool stayAtTop: true
    onMovementEnded: stayAtTop = atYBeginning
    // The top with its margin (positionViewAtBeginning() leaves the margin above the view).
    function showTop() { contentY = originY - topMargin }
    ScrollBar.vertical: ScrollBar {}
    model: logModel

    header: Column {
        width: overview.width - overview.leftMargin - overview.rightMargin
        onHeightChanged: if (overview.stayAtTop) Qt.callLater(overview.showTop)
        spacing: 12 * Scaling.dpr
        bottomPadding: 12 * Scaling.dpr

        Row {
            objectName: "allNeat"
            visible: !overview.thingsTodo
            x: overview.hasDiff ? 0 : (parent.width - width) / 2
            spacing: 12 * Scaling.dpr
            FontIcon {
                anchors.verticalCenter: parent.verticalCenter
                text: theState.getAllNeatIcon()
                size: 40
                color: Colors.brightText
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: theState.getAllNeatMessage()
                font.pixelSize: 20 * Scaling.dpr
                color: Colors.brightText
            }
        }

        Column {
            objectName: "openTasks"
            visible: overview.thingsTodo
            width: parent.width
            spacing: 8 * Scaling.dpr
            Text {
                text: "There are some open tasks in this repository:"
                font.pixelSize: 18 * Scaling.dpr
                color: Colors.brightText
            }
            Task {
                objectName: "taskCommit"
                visible: overview.uncommitted
                text: "Your working directory contains uncommitted changes."
                buttonText: "Commit"
                operation: "onStartCommit"
            }
            Row {
                id: fetchTask
                objectName: "taskFetch"
                visible: overview.suggestFetch
                width: parent.width
                spacing: 10 * Scaling.dpr
                FontIcon {
                    id: fetchTaskIcon
                    anchors.verticalCenter: parent.verticalCenter
                    text: FontAwesome.Icon.clipboard
                    size: 18
                }
                Text {
                    objectName: "taskFetchText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, fetchTask.width - fetchTaskIcon.width - taskFetchButton.width
                                                   - 2 * fetchTask.spacing)
                    wrapMode: Text.Wrap
                    text: "It has been some time since you last checked your remote(s) please "
                    font.pixelSize: 15 * Scaling.dpr
                    color: Colors.brightText
                }
                FetchButton {
                    id: taskFetchButton
                    objectName: "taskFetchButton"
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Task {
                objectName: "taskUpdate"
                visible: overview.updatePossible
                text: "The branch '" + overview.branchName + "' is behind its remote branch."
                buttonText: "Update"
                operation: "onStartUpdate"
            }
            Task {
                objectName: "taskMerge"
                visible: overview.mergeSuggested
                text: "The stable branch '" + overview.branchName + "' has diverged from its remote."
                buttonText: "Merge"
                operation: "onStartMerge"
            }
            Task {
                objectName: "taskPush"
                visible: overview.pushSuggested
                text: "The branch '" + overview.branchName + "' can be published with push."
                buttonText: "Push"
                operation: "onStartPush"
            }
        }

        Row {
            spacing: 10 * Scaling.dpr
            // Not the buttons' own visibility: that is false while this row is hidden.
            visible: typeof theState.startFetch === "function" || overview.has("onStartBranchFrom")
                     || (overview.diffModel !== null && overview.diffModel.hasSubmoduleChanges
                         && overview.has("startUpdateAllSubmodules"))
            FetchButton {
                objectName: "overviewFetch"
                visible: typeof theState.startFetch === "function"
            }
            GuideButton {
                id: startNew
                objectName: "startNew"
                visible: overview.has("onStartBranchFrom")
                text: "Start new ..."
                enabled: !theState.hasActiveAction
                onClicked: overview.Window.window.switchBranchPopup.openFrom(overview.branchName)
            }
            GuideButton {
                id: submodules
                objectName: "updateAllSubmodules"
                visible: overview.diffModel !== null && overview.diffModel.hasSubmoduleChanges
                         && overview.has("startUpdateAllSubmodules")
                text: "Update all Submodules"
                enabled: !theState.hasActiveAction
                onClicked: theState.startUpdateAllSubmodules()
            }
        }

        Text {
            visible: overview.hasDiff
            text: "Changes in the working directory:"
            font.pixelSize: 16 * Scaling.dpr
            color: Colors.brightText
        }
        DiffDisplay {
            objectName: "overviewDiffs"
            visible: overview.hasDiff
            width: parent.width
            diffModel: overview.diffModel
        }
        Text {
            visible: overview.count > 0
            text: "Commits of the remote branch:"
            font.pixelSize: 16 * Scaling.dpr
            color: Colors.brightText
            // Inside the heading, so the column leaves no gap for it.
            LogKeys {
                objectName: "overviewLog"
                list: overview
            }
        }
    }

    delegate: LogViewDelegate {
        marked: index === overview.keyRow && overview.rowsFocused
        width: overview.width - overview.leftMargin - overview.rightMargin
        logModel: overview.logModel
        row: index
        commitIdShort: model.commitIdShort
        title: model.title
        authorDate: model.authorDate
        author: model.author
        body: model.body
        shadow: model.shadow
        open: model.open
        busy: model.busy
        refs: model.refs
    }

    // A task: a clipboard icon, the sentence and, when the program offers it, the button.
    // The sentence wraps where the view is narrow (large text), so the button stays in view.
    component Task: Row {
        id: task
        property string text: ""
        property string buttonText: ""
        property string operation: ""
        readonly property bool offered: overview.has(operation)
        width: parent.width
        spacing: 10 * Scaling.dpr
        FontIcon {
            id: taskIcon
            anchors.verticalCenter: parent.verticalCenter
            text: FontAwesome.Icon.clipboard
            size: 18
        }
        Text {
            objectName: parent.objectName + "Text"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, task.width - taskIcon.width - (taskButton.visible ? taskButton.width : 0)
                                           - 2 * task.spacing)
            wrapMode: Text.Wrap
            text: parent.text + (parent.offered ? " Please start " : "")
            font.pixelSize: 15 * Scaling.dpr
            color: Colors.brightText
        }
        GuideButton {
            id: taskButton
            objectName: parent.objectName !== "" ? parent.objectName + "Button" : ""
            anchors.verticalCenter: parent.verticalCenter
            visible: parent.offered
            text: parent.buttonText
            guideActive: true
            enabled: !theState.hasActiveAction
            onClicked: theState[parent.operation]()
        }
    }
}
