import QtQuick 2.15
import QtQuick.Controls 2.15
import "Style"
import "fonts/awesome/fontawesome.js" as FontAwesome

// The branches of the repository and the commits and total diff of the chosen branch or
// revision range.
FocusScope {
    id: view
    readonly property var branchModel: theState.branchModel
    readonly property var logModel: theState.currentBranchLogModel
    readonly property string base: theState.currentBranchBase
    readonly property bool rangeSet: theState.branchViewRevisionRange !== ""

    Keys.onEscapePressed: theState.onCancelActiveAction()

    function choose(row) {
        var range = theState.getRevisionRangeForBranch(row)
        theState.setBranchViewRevisionRange(range)
        theState.selectBranchView(row)
        rangeInput.text = range
    }

    Rectangle {
        id: top
        x: 0
        y: 0
        width: parent.width
        height: rangeRow.height + 16 * Scaling.dpr
        color: "transparent"
        Row {
            id: rangeRow
            x: 16 * Scaling.dpr
            y: 8 * Scaling.dpr
            spacing: 8 * Scaling.dpr
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Revision Range: "
                font.pixelSize: 15 * Scaling.dpr
                color: Colors.brightText
            }
            LineInput {
                id: rangeInput
                objectName: "branchViewRange"
                width: Math.max(200 * Scaling.dpr, view.width - 360 * Scaling.dpr)
                defaultText: theState.branchViewRevisionRangeDefault
                accessibleName: "Revision Range"
                onAccepted: theState.setBranchViewRevisionRange(text)
                Connections {
                    target: theState
                    function onBranchViewRevisionRangeChanged() {
                        if (rangeInput.text !== theState.branchViewRevisionRange) {
                            rangeInput.text = theState.branchViewRevisionRange
                            rangeInput.showStart()
                        }
                    }
                }
            }
            FontIcon {
                id: clearRange
                objectName: "branchViewRangeClear"
                anchors.verticalCenter: parent.verticalCenter
                text: FontAwesome.Icon.times_circle
                size: 18
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: "Clear revision range"
                Keys.onReturnPressed: clearRange.clear()
                Keys.onEnterPressed: clearRange.clear()
                Keys.onSpacePressed: clearRange.clear()
                Accessible.onPressAction: clearRange.clear()
                function clear() {
                    rangeInput.text = ""
                    theState.setBranchViewRevisionRange("")
                }
                FocusFrame {}
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4 * Scaling.dpr
                    onClicked: clearRange.clear()
                }
            }
            LineInput {
                id: search
                objectName: "branchViewSearch"
                visible: theState.hasSearchFeature
                width: 160 * Scaling.dpr
                defaultText: "Search"
                accessibleName: "Search commits"
                property int hit: 0
                onAccepted: if (view.logModel) hit = view.logModel.search(text, hit + 1)
            }
        }
    }

    ListView {
        id: branches
        objectName: "branchViewList"
        x: 16 * Scaling.dpr
        y: top.height
        width: Math.min(260 * Scaling.dpr, view.width / 3)
        height: view.height - y - 12 * Scaling.dpr
        clip: true
        spacing: 2 * Scaling.dpr
        model: view.branchModel
        activeFocusOnTab: true
        keyNavigationEnabled: true
        Accessible.role: Accessible.List
        Accessible.name: "Branches"
        Keys.onReturnPressed: if (currentIndex >= 0) view.choose(currentIndex)
        Keys.onEnterPressed: if (currentIndex >= 0) view.choose(currentIndex)
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            objectName: "branchRow_" + model.display
            width: branches.width - 8 * Scaling.dpr
            height: rowText.implicitHeight + 10 * Scaling.dpr
            radius: 3 * Scaling.dpr
            readonly property bool chosen: theState.branchViewSelected === model.display
            color: chosen ? Colors.greenBackgroundLight : (rowMouse.containsMouse ? "#dddcdc" : Colors.brightBackground)
            border.color: Colors.greyBorder
            border.width: 1
            FocusFrame { anchors.margins: 0; visible: branches.activeFocus && branches.currentIndex === index }
            Accessible.role: Accessible.ListItem
            Accessible.name: model.display
            Text {
                id: rowText
                x: 6 * Scaling.dpr
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 12 * Scaling.dpr
                text: model.display + "  <font color=\"#6f6d6d\">" + model.commitIdShort + "</font>"
                textFormat: Text.StyledText
                elide: Text.ElideRight
                font.pixelSize: 13 * Scaling.dpr
                color: model.isRemote ? "#3d4c64" : Colors.darkText
            }
            MouseArea {
                id: rowMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: {
                    branches.currentIndex = index
                    view.choose(index)
                }
            }
        }
    }

    ListView {
        id: commits
        objectName: "branchViewCommits"
        x: branches.x + branches.width + 12 * Scaling.dpr
        y: top.height
        width: view.width - x - 16 * Scaling.dpr
        height: view.height - y - 12 * Scaling.dpr
        clip: true
        spacing: 3 * Scaling.dpr
        model: view.logModel
        boundsBehavior: Flickable.StopAtBounds
        // The commit row the keyboard is on, and whether it is there (LogKeys has the focus).
        property int keyRow: 0
        property bool rowsFocused: false
        ScrollBar.vertical: ScrollBar {}

        header: Column {
            width: commits.width
            spacing: 8 * Scaling.dpr
            bottomPadding: 8 * Scaling.dpr
            Row {
                spacing: 12 * Scaling.dpr
                visible: view.base !== ""
                Text {
                    objectName: "branchViewBase"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Branch Base Commit: " + view.base.substring(0, 7)
                    font.pixelSize: 14 * Scaling.dpr
                    color: Colors.brightText
                }
                GuideButton {
                    objectName: "branchViewInsertRebase"
                    visible: !view.rangeSet
                    text: "Insert Rebase Command to Terminal"
                    activeFocusOnTab: true
                    onClicked: theState.terminalInsert("git rebase -i " + view.base)
                }
            }
            Text {
                visible: theState.currentBranchDiffModel !== null && theState.currentBranchDiffModel.hasDiff
                text: "Changes of the branch:"
                font.pixelSize: 14 * Scaling.dpr
                color: Colors.brightText
            }
            DiffDisplay {
                objectName: "branchViewDiff"
                width: parent.width
                diffModel: theState.currentBranchDiffModel
            }
            Text {
                objectName: "branchViewNoCommits"
                visible: commits.count === 0
                text: "No commits on this branch / revision range"
                font.pixelSize: 15 * Scaling.dpr
                color: Colors.brightText
            }
            LogKeys {
                objectName: "branchViewLog"
                list: commits
            }
        }

        delegate: LogViewDelegate {
            marked: index === commits.keyRow && commits.rowsFocused
            width: commits.width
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

        footer: Item {
            width: commits.width
            height: more.visible ? more.height + 12 * Scaling.dpr : 0
            GuideButton {
                id: more
                objectName: "branchViewShowMore"
                y: 8 * Scaling.dpr
                anchors.horizontalCenter: parent.horizontalCenter
                visible: view.logModel !== null && view.logModel.manualFetchMore && !view.logModel.reading
                text: "Show More"
                activeFocusOnTab: true
                onClicked: view.logModel.startManualFetchMore()
            }
        }
    }
}
