import QtQuick 2.15
import QtQuick.Controls 2.15
import "Style"

// "Start new ...": create a branch or a version tag from a starting point, or switch to it.
Popup {
    id: popup
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    width: 520 * Scaling.dpr
    padding: 16 * Scaling.dpr
    readonly property bool offerBranch: theState.workflow !== 3

    // Opens with `start` (a branch or a commit id) as the starting point.
    function openFrom(start) {
        branchName.text = ""
        versionName.text = ""
        startFrom.editText = start
        open()
        if (offerBranch)
            branchName.forceActiveFocus()
        else
            versionName.forceActiveFocus()
    }
    function confirm() {
        var start = startFrom.editText
        if (start === "")
            return
        if (offerBranch && branchName.text !== "")
            theState.onStartBranchFrom(start, branchName.text)
        else if (versionName.text !== "")
            theState.onStartVersionFrom(start, versionName.text)
        else
            theState.onStartSwitchBranchName(start)
        close()
    }

    background: Rectangle {
        color: Colors.brightBackground
        border.color: Colors.greyBorder
        radius: 6 * Scaling.dpr
    }

    contentItem: Column {
        spacing: 8 * Scaling.dpr
        // Return in either name field lands here (the inputs pass it on after accepting).
        Keys.onReturnPressed: popup.confirm()
        Keys.onEnterPressed: popup.confirm()

        Text {
            text: "Start new ..."
            font.pixelSize: 20 * Scaling.dpr
            color: Colors.darkText
        }
        Text {
            visible: popup.offerBranch
            text: "Create Branch:"
            font.pixelSize: 14 * Scaling.dpr
            color: Colors.darkText
        }
        LineInput {
            id: branchName
            objectName: "switchBranchNewBranch"
            visible: popup.offerBranch
            width: parent.width
            defaultText: "new branch name"
            accessibleName: "Create Branch"
        }
        Text {
            text: "Create Version:"
            font.pixelSize: 14 * Scaling.dpr
            color: Colors.darkText
        }
        LineInput {
            id: versionName
            objectName: "switchBranchNewVersion"
            width: parent.width
            defaultText: "version tag"
            accessibleName: "Create Version"
        }
        Text {
            text: "Existing version tags for reference:"
            font.pixelSize: 12 * Scaling.dpr
            color: Colors.greyedText
        }
        Flow {
            objectName: "switchBranchTags"
            width: parent.width
            spacing: 6 * Scaling.dpr
            Repeater {
                model: theState.versionTagsModel
                delegate: Text {
                    text: model.display
                    font.pixelSize: 12 * Scaling.dpr
                    color: Colors.darkText
                }
            }
        }
        Text {
            text: "Start from:"
            font.pixelSize: 14 * Scaling.dpr
            color: Colors.darkText
        }
        ComboBox {
            id: startFrom
            objectName: "switchBranchStart"
            width: parent.width
            editable: true
            model: theState.branchModel
            textRole: "display"
            activeFocusOnTab: true
            Accessible.role: Accessible.ComboBox
            Accessible.name: "Start from"
            // The field a start is typed into (a commit id, say) carries the name too: it
            // is what has the keyboard.
            contentItem: TextField {
                objectName: "switchBranchStartText"
                text: startFrom.editText
                font: startFrom.font
                verticalAlignment: Text.AlignVCenter
                selectByMouse: true
                background: null
                Accessible.name: "Start from"
            }
            FocusFrame {}
        }
        Row {
            spacing: 10 * Scaling.dpr
            layoutDirection: Qt.RightToLeft
            width: parent.width
            GuideButton {
                objectName: "switchBranchConfirm"
                text: "Start"
                guideActive: true
                enabled: !theState.hasActiveAction
                activeFocusOnTab: true
                onClicked: popup.confirm()
            }
            GuideButton {
                objectName: "switchBranchCancel"
                text: "Cancel"
                activeFocusOnTab: true
                onClicked: popup.close()
            }
        }
    }
}
