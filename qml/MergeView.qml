import QtQuick 2.15
import QtQuick.Controls 2.15
import "Style"
import "fonts/awesome/fontawesome.js" as FontAwesome

// Merging into the current branch: the stable branches to switch to first, the branches
// that can be merged, and what to do when the branch is behind or has diverged.
FocusScope {
    id: view
    readonly property var logModel: typeof theLogModel !== "undefined" ? theLogModel : null
    readonly property var pushModel: typeof thePushModel !== "undefined" ? thePushModel : null
    readonly property var repositoryModel: typeof theRepositoryModel !== "undefined" ? theRepositoryModel : null
    readonly property string branchName: theState.branchName !== undefined ? theState.branchName
                                         : (pushModel !== null ? pushModel.branch : "")
    readonly property var stableNames: theState.stableBranchNames !== undefined ? theState.stableBranchNames : []
    readonly property bool mergeBranch: theState.isMergeBranch !== undefined ? theState.isMergeBranch === true
                                                                            : stableNames.indexOf(branchName) >= 0
    readonly property var branches: theState.mergeableBranches !== undefined ? theState.mergeableBranches : []
    readonly property int canUpdate: logModel !== null ? logModel.canUpdate : 4
    // Asked only when there is an upstream to name.
    readonly property string upstream: repositoryModel !== null && branchName !== "" && canUpdate === -1
                                       ? repositoryModel.getRemoteBranch(branchName) : ""
    readonly property string upstreamShort: upstream.indexOf("refs/remotes/") === 0
                                            ? upstream.substring("refs/remotes/".length) : upstream

    function merge(name, isRemote) {
        // Merging the branch's own remote is how a diverged branch is mended, stable or not.
        const ownRemote = isRemote && name === upstreamShort
        if (!mergeBranch && !ownRemote) {
            theState.questionBox("Do you really want to merge into an "
                                 + "unstable branch? Usually you should switch "
                                 + "to a stable branch first.", function(yes) {
                if (yes)
                    theState.onPressedMerge(name, isRemote)
            })
            return
        }
        theState.onPressedMerge(name, isRemote)
    }

    // Shown: Escape and Tab start here.
    onVisibleChanged: if (visible) forceActiveFocus()
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: theState.onCancelActiveAction()

    Flickable {
        anchors.fill: parent
        anchors.margins: 20 * Scaling.dpr
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: parent.width
            spacing: 12 * Scaling.dpr

            Column {
                objectName: "mergeSwitchToStable"
                visible: !view.mergeBranch
                width: parent.width
                spacing: 8 * Scaling.dpr
                Text {
                    objectName: "mergeSwitchText"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "We need to switch to the target branch for the merge before you can proceed to merge. "
                          + "For the current repository these are configured as a valid target branches."
                    font.pixelSize: 15 * Scaling.dpr
                    color: Colors.brightText
                }
                Flow {
                    objectName: "stableBranchSelection"
                    width: parent.width
                    spacing: 8 * Scaling.dpr
                    Repeater {
                        model: view.stableNames.filter(function(name) { return name !== view.branchName })
                        ActionButton {
                            objectName: "switchToStable_" + modelData
                            text: modelData
                            icon: FontAwesome.Icon.code_fork
                            enabled: !theState.hasActiveAction && typeof theState.onStartSwitchBranchName === "function"
                            onClicked: theState.onStartSwitchBranchName(modelData)
                        }
                    }
                }
            }

            Row {
                objectName: "mergeBehindNotice"
                visible: view.canUpdate === 1
                spacing: 10 * Scaling.dpr
                Text {
                    objectName: "mergeBehindText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "The '" + view.branchName + "' branch is not "
                          + "up-to-date. You should update before merging"
                    font.pixelSize: 15 * Scaling.dpr
                    color: Colors.brightText
                }
                ActionButton {
                    objectName: "mergeOpenUpdate"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Open update"
                    guideActive: true
                    enabled: !theState.hasActiveAction
                    onClicked: theState.onStartUpdate()
                }
            }
            Column {
                objectName: "mergeDivergedNotice"
                visible: view.canUpdate === -1 && view.upstreamShort !== ""
                width: parent.width
                spacing: 8 * Scaling.dpr
                Text {
                    objectName: "mergeDivergedText"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "The '" + view.branchName + "' has diverged from "
                          + "its remote branch. You can fix this by merging the "
                          + "remote branch '" + view.upstreamShort + "'."
                    font.pixelSize: 15 * Scaling.dpr
                    color: Colors.brightText
                }
                ActionButton {
                    objectName: "mergeRemoteButton"
                    text: "Merge '" + view.upstreamShort + "'"
                    guideActive: true
                    enabled: !theState.hasActiveAction
                    onClicked: view.merge(view.upstreamShort, true)
                }
            }

            Text {
                objectName: "mergeBranchesTitle"
                visible: view.branches.length > 0
                text: "Branches you can merge:"
                font.pixelSize: 18 * Scaling.dpr
                color: Colors.brightText
            }
            Text {
                objectName: "mergeNothing"
                visible: view.branches.length === 0
                text: "Nothing to merge..."
                font.pixelSize: 16 * Scaling.dpr
                color: Colors.brightTextOpaque
            }
            Repeater {
                model: view.branches
                Rectangle {
                    width: column.width
                    height: 40 * Scaling.dpr
                    radius: 4 * Scaling.dpr
                    color: Colors.brightBackground
                    border.color: Colors.greyBorder
                    border.width: Math.max(1, Scaling.dpr)
                    FontIcon {
                        id: branchIcon
                        x: 10 * Scaling.dpr
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.isRemote ? FontAwesome.Icon.cloud : FontAwesome.Icon.code_fork
                        color: Colors.darkText
                        size: 16
                    }
                    Text {
                        anchors.left: branchIcon.right
                        anchors.leftMargin: 10 * Scaling.dpr
                        anchors.right: mergeButton.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.name
                        elide: Text.ElideRight
                        font.pixelSize: 15 * Scaling.dpr
                        color: Colors.darkText
                    }
                    ActionButton {
                        id: mergeButton
                        objectName: "mergeBranch_" + modelData.name
                        anchors.right: parent.right
                        anchors.rightMargin: 4 * Scaling.dpr
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Merge"
                        guideActive: view.mergeBranch
                        enabled: !theState.hasActiveAction
                        Accessible.name: "Merge " + modelData.name
                        onClicked: view.merge(modelData.name, modelData.isRemote)
                    }
                }
            }
        }
    }
}
