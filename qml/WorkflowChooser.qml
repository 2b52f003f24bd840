import QtQuick 2.15
import QtQuick.Controls 2.15
import "Style"

// Chooses the repository's branching workflow.
CommitPopup {
    id: popup
    title: "Please choose a workflow to set"
    property int chosen: 0
    readonly property var names: ["No workflow", "feature-branch", "git-flow", "dovira-vaz"]

    onOpened: {
        chosen = theState.workflow !== undefined ? theState.workflow : 0
        choices.itemAt(chosen).forceActiveFocus()
    }
    // The arrows move the choice, as in any group of radio buttons.
    function choose(index) {
        if (index < 0 || index >= names.length)
            return
        chosen = index
        choices.itemAt(index).forceActiveFocus()
    }
    function apply() {
        theState.workflow = chosen
        theState.startLoadRepository()
        popup.close()
    }

    Repeater {
        id: choices
        model: popup.names
        RadioButton {
            objectName: "workflowChoice" + index
            text: modelData
            checked: popup.chosen === index
            activeFocusOnTab: true
            font.pixelSize: 14 * Scaling.dpr
            Accessible.role: Accessible.RadioButton
            Accessible.name: modelData
            onClicked: popup.chosen = index
            Keys.onReturnPressed: { popup.chosen = index; popup.apply() }
            Keys.onEnterPressed: { popup.chosen = index; popup.apply() }
            Keys.onDownPressed: popup.choose(index + 1)
            Keys.onRightPressed: popup.choose(index + 1)
            Keys.onUpPressed: popup.choose(index - 1)
            Keys.onLeftPressed: popup.choose(index - 1)
            FocusFrame { anchors.margins: 0 }
        }
    }
    GuideButton {
        objectName: "workflowSet"
        text: "Set"
        guideActive: true
        enabled: !theState.hasActiveAction
        onClicked: popup.apply()
    }
}
