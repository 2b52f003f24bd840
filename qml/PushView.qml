import QtQuick 2.15
import QtQuick.Controls 2.15
import "Style"
import "fonts/awesome/fontawesome.js" as FontAwesome

// Where the current branch goes: the remotes to push to, the target and the options.
FocusScope {
    id: view
    readonly property var pushModel: typeof thePushModel !== "undefined" ? thePushModel : null
    readonly property var logModel: typeof theLogModel !== "undefined" ? theLogModel : null
    readonly property string branchName: theState.branchName !== undefined ? theState.branchName
                                         : (pushModel !== null ? pushModel.branch : "")
    readonly property string workflow: theState.workflow !== undefined ? String(theState.workflow) : ""
    readonly property bool branchFlow: workflow === "1" || workflow === "2"
    readonly property bool diverged: logModel !== null && logModel.canUpdate === -1
    readonly property bool mergeBranch: theState.isMergeBranch === true
    readonly property bool suggested: theState.pushMakesSense === true || (branchFlow && !mergeBranch && diverged)

    function openAddRemote() { balloon.show() }

    Connections {
        target: RemoteRequests
        function onAddRemoteBalloonChanged() {
            if (RemoteRequests.addRemoteBalloon) {
                RemoteRequests.addRemoteBalloon = false
                view.openAddRemote()
            }
        }
    }
    Component.onCompleted: {
        forceActiveFocus()
        if (RemoteRequests.addRemoteBalloon) {
            RemoteRequests.addRemoteBalloon = false
            openAddRemote()
        }
    }
    // Shown: Escape and Tab start here.
    onVisibleChanged: if (visible) forceActiveFocus()
    Keys.onEscapePressed: {
        if (balloon.open)
            balloon.close()
        else
            theState.onCancelActiveAction()
    }

    Flickable {
        anchors.fill: parent
        anchors.margins: 20 * Scaling.dpr
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: parent.width
            spacing: 10 * Scaling.dpr

            Text {
                text: "Remotes:"
                font.pixelSize: 18 * Scaling.dpr
                color: Colors.brightText
            }
            Text {
                objectName: "pushNoRemote"
                visible: view.pushModel !== null && !view.pushModel.atLeastOneRemote
                text: "There is no remote yet. Add one to push to."
                font.pixelSize: 14 * Scaling.dpr
                color: Colors.brightTextOpaque
            }
            Repeater {
                model: view.pushModel
                delegate: Rectangle {
                    id: remoteRow
                    objectName: "pushRemote_" + model.name
                    width: column.width
                    height: 36 * Scaling.dpr
                    radius: 4 * Scaling.dpr
                    color: model.selected ? Colors.greenBackgroundLight : Colors.brightBackground
                    border.color: Colors.greyBorder
                    border.width: Math.max(1, Scaling.dpr)
                    activeFocusOnTab: true
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: "Push to remote " + model.name
                    Accessible.checkable: true
                    Accessible.checked: model.selected
                    function toggle() { view.pushModel.setProperty(index, "selected", !model.selected) }
                    Keys.onReturnPressed: toggle()
                    Keys.onEnterPressed: toggle()
                    Keys.onSpacePressed: toggle()
                    Accessible.onToggleAction: toggle()
                    FocusFrame {}
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: remoteRow.toggle()
                    }
                    FontIcon {
                        id: check
                        x: 10 * Scaling.dpr
                        anchors.verticalCenter: parent.verticalCenter
                        text: model.selected ? FontAwesome.Icon.check_square_o : FontAwesome.Icon.square_o
                        color: Colors.darkText
                        size: 18
                    }
                    Text {
                        id: remoteName
                        anchors.left: check.right
                        anchors.leftMargin: 10 * Scaling.dpr
                        anchors.verticalCenter: parent.verticalCenter
                        text: model.name
                        font.pixelSize: 15 * Scaling.dpr
                        font.bold: true
                        color: Colors.darkText
                    }
                    Text {
                        anchors.left: remoteName.right
                        anchors.leftMargin: 14 * Scaling.dpr
                        anchors.right: removeButton.left
                        anchors.rightMargin: 10 * Scaling.dpr
                        anchors.verticalCenter: parent.verticalCenter
                        text: model.url
                        elide: Text.ElideMiddle
                        font.pixelSize: 13 * Scaling.dpr
                        font.family: "Courier"
                        color: Colors.darkText
                    }
                    ActionButton {
                        id: removeButton
                        objectName: "pushRemoveRemote_" + model.name
                        anchors.right: parent.right
                        anchors.rightMargin: 4 * Scaling.dpr
                        anchors.verticalCenter: parent.verticalCenter
                        icon: FontAwesome.Icon.trash_o
                        text: "Remove"
                        fontSize: 12
                        enabled: !theState.hasActiveAction
                        Accessible.name: "Remove remote " + model.name
                        onClicked: {
                            var name = model.name
                            theState.questionBox("Do you want to remove the remote '" + name + "' ?", function(yes) {
                                if (yes && !theState.removeRemote(name))
                                    theState.messageBox("Failed to remove remote '" + name + "'")
                            })
                        }
                    }
                }
            }
            ActionButton {
                objectName: "pushAddRemote"
                text: "Add"
                icon: FontAwesome.Icon.plus
                enabled: !theState.hasActiveAction
                Accessible.name: "Add a remote"
                onClicked: view.openAddRemote()
            }
            AddRemoteBalloonView {
                id: balloon
                objectName: "addRemoteBalloon"
                width: Math.min(column.width, implicitWidth)
                height: open ? implicitHeight : 0
            }

            Item { width: 1; height: 6 * Scaling.dpr }
            Text {
                text: "Targets:"
                font.pixelSize: 18 * Scaling.dpr
                color: Colors.brightText
            }
            Text {
                objectName: "pushTargets"
                text: view.branchName + " -> " + view.branchName + " (all)"
                font.pixelSize: 15 * Scaling.dpr
                font.family: "Courier"
                color: Colors.brightText
            }
            Text {
                text: "Reviewer:"
                font.pixelSize: 18 * Scaling.dpr
                color: Colors.brightText
            }
            Text {
                objectName: "pushReviewer"
                text: "(none)"
                font.pixelSize: 14 * Scaling.dpr
                color: Colors.darkText
            }
            FocusCheckBox {
                objectName: "pushSetUpstream"
                text: "Set as upstream branch"
                checked: view.pushModel !== null && view.pushModel.setUpstream
                enabled: view.pushModel !== null && !view.pushModel.multipleRemotesSelected
                onToggled: view.pushModel.setUpstream = checked
            }
            FocusCheckBox {
                objectName: "pushIncludeTags"
                text: "Include tags"
                checked: view.pushModel !== null && view.pushModel.includeTags
                onToggled: view.pushModel.includeTags = checked
            }
            ActionButton {
                objectName: "pushButton"
                text: "Push"
                icon: FontAwesome.Icon.cloud_upload
                guideActive: view.suggested
                enabled: !theState.hasActiveAction && !(view.pushModel !== null && view.pushModel.reading)
                onClicked: theState.onPressedPush()
            }
        }
    }
}
