import QtQuick 2.15
import QtQuick.Controls 2.15
import "Style"
import "fonts/awesome/fontawesome.js" as FontAwesome

// What an update would bring: the state of the branch against its remote, the buttons
// that fit it, and the commits of the remote branch.
ListView {
    id: view
    readonly property var logModel: typeof theLogModel !== "undefined" ? theLogModel : null
    readonly property var diffModel: typeof theDiffModel !== "undefined" ? theDiffModel : null
    readonly property int canUpdate: logModel !== null ? logModel.canUpdate : 4
    readonly property bool hasDiff: diffModel !== null && diffModel.hasDiff

    function has(name) { return typeof theState[name] === "function" }
    function sentence(state) {
        switch (state) {
        case 4: return "Loading..."
        case 3: return "We do not have a remote Branch. Maybe you need to push this one first?"
        case 2: return "Our local branch is newer than the server. Please push."
        case 1: return "These are the changes that can be updated:"
        case 0: return "There are no new changes... this is what we have:"
        case -1: return "This branch has diverged from the remote one. Can not update, needs merge."
        }
        return ""
    }

    activeFocusOnTab: false
    // The commit row the keyboard is on, and whether it is there (LogKeys has the focus).
    property int keyRow: 0
    property bool rowsFocused: false
    clip: true
    spacing: 3 * Scaling.dpr
    leftMargin: 20 * Scaling.dpr
    rightMargin: 20 * Scaling.dpr
    topMargin: 16 * Scaling.dpr
    bottomMargin: 16 * Scaling.dpr
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}
    model: canUpdate === 4 ? null : logModel
    // Shown: Escape and Tab start here.
    onVisibleChanged: if (visible) forceActiveFocus()
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: theState.onCancelActiveAction()

    header: Column {
        width: view.width - view.leftMargin - view.rightMargin
        spacing: 12 * Scaling.dpr
        bottomPadding: 12 * Scaling.dpr

        Row {
            objectName: "updateLocalChanges"
            visible: view.hasDiff
            spacing: 10 * Scaling.dpr
            FontIcon {
                anchors.verticalCenter: parent.verticalCenter
                text: FontAwesome.Icon.lightbulb_o
                size: 18
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "You have local changes. May I suggest that you commit them before updating?"
                font.pixelSize: 15 * Scaling.dpr
                color: Colors.brightText
            }
            ActionButton {
                objectName: "updateCommitButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: view.has("onStartCommit")
                text: "Commit"
                guideActive: true
                enabled: !theState.hasActiveAction
                onClicked: theState.onStartCommit()
            }
        }
        Text {
            objectName: "updateSentence"
            width: parent.width
            wrapMode: Text.Wrap
            text: view.sentence(view.canUpdate)
            font.pixelSize: 18 * Scaling.dpr
            color: Colors.brightText
        }
        Flow {
            width: parent.width
            spacing: 10 * Scaling.dpr
            FetchButton { objectName: "updateFetch" }
            ActionButton {
                objectName: "updateButton"
                visible: view.canUpdate === 1
                text: "Update"
                icon: FontAwesome.Icon.download
                guideActive: true
                enabled: !theState.hasActiveAction && theState.fetching !== true
                onClicked: theState.onPressedUpdate()
            }
            ActionButton {
                objectName: "updatePushButton"
                visible: view.canUpdate === 2 || view.canUpdate === 3
                text: "Push"
                icon: FontAwesome.Icon.cloud_upload
                guideActive: view.canUpdate === 2
                enabled: !theState.hasActiveAction
                onClicked: theState.onStartPush()
            }
            ActionButton {
                objectName: "updateMergeButton"
                visible: view.canUpdate === -1
                text: "Merge"
                icon: FontAwesome.Icon.code_fork
                guideActive: true
                enabled: !theState.hasActiveAction
                onClicked: theState.onStartMerge()
            }
        }
        LogKeys {
            objectName: "updateLog"
            list: view
        }
    }

    delegate: LogViewDelegate {
        marked: index === view.keyRow && view.rowsFocused
        width: view.width - view.leftMargin - view.rightMargin
        logModel: view.logModel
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
}
