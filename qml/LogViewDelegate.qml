import QtQuick 2.15
import tarnholt 1.0
import "Style"

// One commit of a log model. Clicking it opens the body and the commit's changes; the
// first click has the model read them.
Rectangle {
    id: delegate
    property var logModel: null
    property int row: -1
    property string commitIdShort: ""
    property string title: ""
    property string authorDate: ""
    property string author: ""
    property string body: ""
    property bool shadow: false
    property bool open: false
    property bool busy: false
    property var refs: null
    property var diffHolder: null
    // The row the keyboard is on in its list.
    property bool marked: false
    // The branch label the keyboard is on in this row (Left/Right), -1 for the row itself.
    property int markedLabel: -1
    readonly property int labelCount: labelRepeater.count
    onMarkedChanged: if (!marked) markedLabel = -1

    height: column.height + 12 * Scaling.dpr
    radius: 4 * Scaling.dpr
    color: mouse.containsMouse ? "#dddcdc" : Colors.brightBackground
    border.color: Colors.greyBorder
    border.width: Math.max(1, Scaling.dpr / 2)
    opacity: shadow ? 0.6 : 1
    Accessible.role: Accessible.ListItem
    Accessible.name: commitIdShort + " " + title

    // The commit menu, or the marked label's menu when the keyboard is on a label.
    function openMenu() {
        if (markedLabel >= 0 && markedLabel < labelCount)
            openLabelMenu(labelRepeater.itemAt(markedLabel))
        else
            idText.openMenu()
    }
    function openLabelMenu(label) {
        refMenu.createObject(delegate, { name: label.ref.displayName, type: label.ref.displayType })
               .popup(label, 0, label.height)
    }
    Loader {
        anchors.fill: parent
        active: delegate.marked
        sourceComponent: FocusFrame { visible: true }
    }

    function toggle() {
        if (!logModel)
            return
        if (diffHolder === null) {
            var model = logModel
            var row = delegate.row
            diffHolder = model.startLazyReadDiffAfter(row, function() { model.setRoleData(row, LogModel.RoleOpen, true) })
            if (!busy)
                model.setRoleData(row, LogModel.RoleOpen, true)
            return
        }
        logModel.setRoleData(row, LogModel.RoleOpen, !open)
        logModel.setOpenExplicit(row)
    }

    Component {
        id: refMenu
        RefMenu {}
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: delegate.toggle()
    }

    Column {
        id: column
        x: 8 * Scaling.dpr
        y: 6 * Scaling.dpr
        width: delegate.width - 16 * Scaling.dpr
        spacing: 4 * Scaling.dpr

        Item {
            id: titleRow
            // Many labels (or large text) would leave the title no room: they go below it then.
            readonly property bool labelsBelow: labels.width > (width - idText.width) / 2
            width: parent.width
            height: Math.max(idText.height, titleText.height)
                    + (labelsBelow && labels.width > 0 ? labels.height + 4 * Scaling.dpr : 0)
            CommitId {
                id: idText
                objectName: "logCommitId"
                text: delegate.commitIdShort
                title: delegate.title
            }
            Text {
                id: titleText
                objectName: "logTitle"
                anchors.left: idText.right
                anchors.leftMargin: 10 * Scaling.dpr
                anchors.right: titleRow.labelsBelow ? parent.right : labels.left
                anchors.rightMargin: titleRow.labelsBelow ? 0 : 8 * Scaling.dpr
                text: delegate.title
                textFormat: Text.StyledText
                elide: Text.ElideRight
                font.pixelSize: 14 * Scaling.dpr
                color: Colors.darkText
            }
            Row {
                id: labels
                anchors.right: parent.right
                y: titleRow.labelsBelow ? Math.max(idText.height, titleText.height) + 4 * Scaling.dpr : 0
                spacing: 4 * Scaling.dpr
                Repeater {
                    id: labelRepeater
                    model: delegate.refs !== null && delegate.refs.valid ? delegate.refs.object : 0
                    Rectangle {
                        id: label
                        readonly property var ref: model.display
                        width: labelText.implicitWidth + 10 * Scaling.dpr
                        height: labelText.implicitHeight + 4 * Scaling.dpr
                        radius: 3 * Scaling.dpr
                        // Local branches, remote branches and tags look apart.
                        color: ref.displayType === Ref.LocalBranch ? Colors.greenBackgroundLight
                             : ref.displayType === Ref.RemoteBranch ? "#7d8ca4" : "#b8a46b"
                        Text {
                            id: labelText
                            anchors.centerIn: parent
                            text: parent.ref.displayName
                            font.pixelSize: 12 * Scaling.dpr
                            color: Colors.brightText
                        }
                        Accessible.role: Accessible.ButtonMenu
                        Accessible.name: ref.displayName
                        FocusFrame {
                            objectName: "refLabelMark"
                            visible: delegate.marked && delegate.markedLabel === index
                        }
                        MouseArea {
                            objectName: "refLabel_" + parent.ref.displayName
                            anchors.fill: parent
                            acceptedButtons: Qt.LeftButton | Qt.RightButton
                            cursorShape: Qt.PointingHandCursor
                            onClicked: delegate.openLabelMenu(label)
                        }
                    }
                }
            }
        }
        Text {
            text: delegate.authorDate + "  by " + delegate.author
            font.pixelSize: 12 * Scaling.dpr
            color: Colors.greyedText
            width: parent.width
            elide: Text.ElideRight
        }
        Text {
            objectName: "logBody"
            visible: delegate.open && delegate.body !== ""
            width: parent.width
            // Laid out only when shown: most rows are never opened.
            text: delegate.open ? delegate.body : ""
            textFormat: Text.StyledText
            wrapMode: Text.Wrap
            font.pixelSize: 13 * Scaling.dpr
            color: Colors.darkText
        }
        // Made when the commit is first opened: a closed row is one of many made and dropped
        // as the log scrolls, and a file list is most of a row's cost.
        Loader {
            active: delegate.open
            visible: delegate.open
            width: parent.width
            sourceComponent: DiffDisplay {
                width: parent ? parent.width : 0
                diffModel: delegate.open && delegate.diffHolder !== null && delegate.diffHolder.valid
                           ? delegate.diffHolder.object : null
            }
        }
    }
}
