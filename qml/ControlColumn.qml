import QtQuick 2.15
import tarnholt 1.0
import "Style"

// The column of action buttons under the chooser's head. A button whose operation the
// program does not offer is left out.
Rectangle {
    id: column
    color: "#adadad"
    signal clickedButton()
    signal openSettings()
    // Centre (in this item) of the button that opened the shown view, for the indicator.
    property real indicatorY: -1

    readonly property var logModel: typeof theLogModel !== "undefined" ? theLogModel : null
    readonly property var diffModel: typeof theDiffModel !== "undefined" ? theDiffModel : null
    readonly property int canUpdate: logModel ? logModel.canUpdate : LogModel.UpdateStateUnknown
    readonly property bool diverged: canUpdate === LogModel.UpdateStateHasDiverged
    readonly property string workflow: theState.workflow !== undefined ? String(theState.workflow) : ""
    readonly property bool mergeBranch: theState.isMergeBranch === true
    readonly property bool branchFlow: workflow === "1" || workflow === "2"
                                       || workflow === "feature-branch" || workflow === "git-flow"
    readonly property bool doviraVaz: workflow === "3" || workflow === "dovira-vaz"

    function has(name) { return typeof theState[name] === "function" }
    // Without a single control the column is left out rather than shown as an empty strip.
    readonly property bool hasControls: has("onStartUpdate") || has("onStartCommit") || has("onStartPush")
                                        || has("onStartMerge") || has("onStartBranch")
    function toggle(view, start) {
        if (theState.mainStateBase === view)
            theState.onCancelActiveAction()
        else
            theState[start]()
        column.clickedButton()
    }

    Column {
        id: buttons
        anchors.top: parent.top
        anchors.topMargin: 8 * Scaling.dpr
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 2 * Scaling.dpr

        ControlButton {
            objectName: "controlButtonUpdate"
            width: parent.width
            visible: column.has("onStartUpdate")
            text: "Update"
            imageSource: "qrc:/images/update.png"
            enabled: theState.updateEnabled && theState.merging !== true
            guideActive: column.canUpdate === LogModel.UpdateStateCanUpdate
            selected: theState.mainState === "UpdateView"
            onClicked: column.toggle("UpdateView", "onStartUpdate")
        }
        ControlButton {
            objectName: "controlButtonCommit"
            width: parent.width
            visible: column.has("onStartCommit")
            text: "Commit"
            imageSource: "qrc:/images/commit.png"
            enabled: theState.commitEnabled
            guideActive: (column.diffModel && column.diffModel.hasDiff)
                         || (theState.stagingDiffModel ? theState.stagingDiffModel.hasDiff === true : false)
                         || theState.merging === true
            selected: theState.mainState === "CommitView"
            onClicked: column.toggle("CommitView", "onStartCommit")
        }
        ControlButton {
            objectName: "controlButtonPush"
            width: parent.width
            visible: column.has("onStartPush")
            text: "Push"
            imageSource: "qrc:/images/push.png"
            enabled: theState.pushEnabled
            guideActive: theState.pushMakesSense === true
                         || (column.branchFlow && !column.mergeBranch && column.diverged)
            selected: theState.mainState === "PushView"
            onClicked: column.toggle("PushView", "onStartPush")
        }
        ControlButton {
            objectName: "controlButtonMerge"
            width: parent.width
            visible: column.has("onStartMerge")
            text: "Merge"
            imageSource: "qrc:/images/merge.png"
            enabled: theState.mergeEnabled && theState.merging !== true
            guideActive: column.diverged && ((column.branchFlow && column.mergeBranch) || column.doviraVaz)
            selected: theState.mainState === "MergeView"
            onClicked: column.toggle("MergeView", "onStartMerge")
        }
        ControlButton {
            objectName: "controlButtonBranch"
            width: parent.width
            visible: column.has("onStartBranch")
            text: "Branch >"
            imageSource: "qrc:/images/branch.png"
            enabled: theState.branchEnabled
            selected: theState.mainState === "BranchView"
            onClicked: column.toggle("BranchView", "onStartBranch")
        }
    }

    // The settings popup (identity, SSH key); not while the chooser is open.
    IconButton {
        objectName: "controlSettings"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 10 * Scaling.dpr
        visible: typeof theState.loadSettingsConfig === "function"
        enabled: theState.chooserState !== "open"
        text: "\uf013"
        size: 22
        color: Colors.darkText
        name: "Settings"
        onClicked: column.openSettings()
    }
}
