import QtQuick 2.15
import "Style"
import "fonts/awesome/fontawesome.js" as FontAwesome

// The selected entry has no repository on disk (a submodule may not be checked out).
Item {
    id: view
    readonly property var repositoryModel: typeof theRepositoryModel !== "undefined" ? theRepositoryModel : null
    readonly property bool submodule: repositoryModel !== null && repositoryModel.hasSelection
                                      && repositoryModel.isSubmodule(repositoryModel.selection)

    Column {
        anchors.centerIn: parent
        width: parent.width - 40 * Scaling.dpr
        spacing: 30 * Scaling.dpr
        FontIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            text: FontAwesome.Icon.question
            size: 120
            color: Colors.brightTextOpaque
        }
        Text {
            objectName: "unavailableText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: view.submodule ? "This submodule is not availabe locally." : "This repository is not available."
            font.pixelSize: 32 * Scaling.dpr
            color: Colors.brightText
        }
        GuideButton {
            objectName: "initSubmoduleButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: view.submodule && typeof theState.startInitSubmodule === "function"
            width: 500 * Scaling.dpr
            text: "Initialize and clone/checkout submodule"
            guideActive: true
            enabled: view.repositoryModel !== null && view.repositoryModel.repository !== null
                     && !theState.hasActiveAction
            onClicked: theState.startInitSubmodule(view.repositoryModel.repository.path)
        }
    }
}
