import QtQml 2.15
import QtQuick 2.15
import QtQuick.Controls 2.15
import "Style"
import "fonts/awesome/fontawesome.js" as FontAwesome

// The strip right of the chooser's head: the selected project and its branch, the
// head-line actions and the logo. Actions the program does not offer are left out.
Rectangle {
    id: headLine
    color: Colors.headLine

    readonly property var repositoryModel: typeof theRepositoryModel !== "undefined" ? theRepositoryModel : null
    readonly property bool selected: repositoryModel !== null && repositoryModel.hasSelection
    readonly property bool available: selected && repositoryModel.repository !== null
                                      && repositoryModel.repository.available
    readonly property bool idle: !theState.hasActiveAction
    readonly property bool changed: theState.repositoryHasChanged === true

    function has(name) { return typeof theState[name] === "function" }
    signal chooseWorkflow()

    // Where the row last picked in the chooser is (in this item). When that pick selects an
    // available repository, the name block slides from there to its place.
    property point pickedAt: Qt.point(0, 0)
    property bool picked: false
    function animateFrom(from) {
        pickedAt = from
        picked = true
    }
    Connections {
        target: headLine.repositoryModel
        ignoreUnknownSignals: true
        function onCurrentRepositoryChanged() {
            if (headLine.picked && headLine.available) {
                nameBlock.startX = headLine.pickedAt.x
                nameBlock.startY = headLine.pickedAt.y
                pickAnimation.restart()
            }
            headLine.picked = false
        }
    }

    Item {
        id: content
        anchors.fill: parent
        enabled: theState.headLineEnabled

        Item {
            id: nameBlock
            objectName: "headLineNameBlock"
            property real startX: 0
            property real startY: 0
            x: 14 * Scaling.dpr
            y: (headLine.height - height) / 2
            width: Math.max(nameText.width, branchRow.width)
            height: nameText.height + (branchRow.visible ? branchRow.height : 0)
            visible: headLine.selected

            Text {
                id: nameText
                objectName: "headLineName"
                text: headLine.selected ? headLine.repositoryModel.selectionName : ""
                font.pixelSize: 16 * Scaling.dpr
                color: Colors.brightText
                // Leaves the shown view for the overview.
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.description: "Back to the overview"
                Accessible.onPressAction: theState.onCancelActiveAction()
                Keys.onReturnPressed: theState.onCancelActiveAction()
                Keys.onEnterPressed: theState.onCancelActiveAction()
                Keys.onSpacePressed: theState.onCancelActiveAction()
                FocusFrame {}
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: theState.onCancelActiveAction()
                }
            }
            Row {
                id: branchRow
                anchors.top: nameText.bottom
                spacing: 4 * Scaling.dpr
                visible: headLine.available && theState.branchName !== undefined
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12 * Scaling.dpr
                    height: 12 * Scaling.dpr
                    sourceSize.width: width
                    sourceSize.height: height
                    source: "qrc:/images/corner-arrow.png"
                }
                Text {
                    id: branchText
                    objectName: "headLineBranch"
                    text: (theState.haveBranch === false ? "Commit: " : "Branch: ")
                          + (theState.branchName !== undefined ? theState.branchName : "")
                    font.pixelSize: 12 * Scaling.dpr
                    color: Colors.brightTextOpaque
                    activeFocusOnTab: true
                    Accessible.role: Accessible.ButtonMenu
                    Accessible.name: "Switch branch"
                    Accessible.description: text
                    Accessible.onPressAction: branchText.openMenu()
                    Keys.onReturnPressed: branchText.openMenu()
                    Keys.onEnterPressed: branchText.openMenu()
                    Keys.onSpacePressed: branchText.openMenu()
                    function openMenu() {
                        if (headLine.idle && theState.branchModel)
                            branchMenu.createObject(headLine).popup(branchText, 0, branchText.height)
                    }
                    FocusFrame {}
                    MouseArea {
                        objectName: "headLineBranchArea"
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        cursorShape: Qt.PointingHandCursor
                        enabled: headLine.idle
                        onClicked: branchText.openMenu()
                    }
                    Component {
                        id: branchMenu
                        ContextMenu {
                            id: menu
                            objectName: "headLineBranchMenu"
                            onClosed: destroy()
                            Instantiator {
                                model: theState.branchModel
                                delegate: MenuItem {
                                    objectName: "headLineBranch_" + model.display
                                    text: model.display
                                    onTriggered: theState.onStartSwitchBranch(index)
                                }
                                onObjectAdded: menu.insertItem(index, object)
                                onObjectRemoved: menu.removeItem(object)
                            }
                        }
                    }
                }
            }

            ParallelAnimation {
                id: pickAnimation
                NumberAnimation {
                    target: nameBlock; property: "x"; from: nameBlock.startX; to: 14 * Scaling.dpr
                    duration: 200; easing.type: Easing.InOutQuad
                }
                NumberAnimation {
                    target: nameBlock; property: "y"; from: nameBlock.startY; to: (headLine.height - nameBlock.height) / 2
                    duration: 250; easing.type: Easing.InOutQuad
                }
                SequentialAnimation {
                    PropertyAction { target: nameBlock; property: "opacity"; value: 0.5 }
                    NumberAnimation { target: nameBlock; property: "opacity"; to: 1; duration: 100 }
                }
                onStopped: nameBlock.y = Qt.binding(function() { return (headLine.height - nameBlock.height) / 2 })
            }
        }

        IconButton {
            id: refreshIcon
            objectName: "headLineRefresh"
            name: "Reload the repository"
            anchors.left: nameBlock.right
            anchors.leftMargin: 12 * Scaling.dpr
            anchors.verticalCenter: parent.verticalCenter
            visible: headLine.available && headLine.has("startLoadRepository")
            text: FontAwesome.Icon.refresh
            size: 18
            color: headLine.changed ? "#96ff56" : Colors.brightText
            rotating: theState.refreshing
            enabled: headLine.idle
            onClicked: theState.startLoadRepository()
        }
        FontIcon {
            anchors.left: refreshIcon.right
            anchors.leftMargin: 8 * Scaling.dpr
            anchors.verticalCenter: parent.verticalCenter
            visible: refreshIcon.visible && headLine.changed
            text: FontAwesome.Icon.lightbulb_o
            size: 18
            color: "#96ff56"
        }

        Row {
            id: actions
            anchors.centerIn: parent
            spacing: 22 * Scaling.dpr
            visible: headLine.available

            Item {
                id: todo
                objectName: "headLineTodo"
                width: todoColumn.width
                height: todoColumn.height
                // Back to the overview, where the open tasks are listed.
                function show() {
                    if (theState.mainState !== "Overview")
                        theState.onCancelActiveAction()
                }
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: "Todo"
                Accessible.onPressAction: todo.show()
                Keys.onReturnPressed: todo.show()
                Keys.onEnterPressed: todo.show()
                Keys.onSpacePressed: todo.show()
                FocusFrame {}
                TapHandler { onTapped: todo.show() }
                Column {
                    id: todoColumn
                    FontIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: FontAwesome.Icon.clipboard
                        size: 18
                        color: theState.haveThingsTodo === true ? "#96ff56" : Colors.brightText
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Todo"
                        font.pixelSize: 11 * Scaling.dpr
                        color: Colors.brightTextOpaque
                    }
                }
            }
            StashControl { visible: headLine.has("saveStash") }
            // The repository's own tools (configured without a file), the terminal and the file manager.
            Item {
                id: toolsButton
                objectName: "headLineTools"
                visible: Qt.platform.os === "linux" && headLine.has("onOpenExternalTerminal")
                width: toolsColumn.width
                height: toolsColumn.height
                activeFocusOnTab: true
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: "Tools"
                Accessible.description: "Tools of the repository, terminal and file manager"
                function openMenu() {
                    toolsMenu.createObject(headLine).popup(toolsButton, 0, toolsButton.height)
                }
                Keys.onReturnPressed: openMenu()
                Keys.onEnterPressed: openMenu()
                Keys.onSpacePressed: openMenu()
                Accessible.onPressAction: openMenu()
                FocusFrame {}
                Column {
                    id: toolsColumn
                    FontIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: FontAwesome.Icon.desktop
                        size: 18
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Tools"
                        font.pixelSize: 11 * Scaling.dpr
                        color: Colors.brightTextOpaque
                    }
                }
                TapHandler { onTapped: toolsButton.openMenu() }
                Component {
                    id: toolsMenu
                    ContextMenu {
                        id: menu
                        objectName: "headLineToolsMenu"
                        onClosed: destroy()
                        Instantiator {
                            model: theState.repositoryToolsModel
                            delegate: MenuItem {
                                objectName: "headLineTool:" + model.toolName
                                text: model.toolName
                                Accessible.name: model.toolName
                                onTriggered: theState.invokeTool(model.toolName, "")
                            }
                            onObjectAdded: menu.insertItem(index, object)
                            onObjectRemoved: menu.removeItem(object)
                        }
                        MenuItem {
                            objectName: "headLineToolTerminal"
                            text: "Terminal"
                            onTriggered: theState.onOpenExternalTerminal()
                        }
                        MenuItem {
                            objectName: "headLineToolFileManager"
                            text: "File Manager"
                            onTriggered: theState.onOpenExternalFileManager()
                        }
                    }
                }
            }
        }

        // The repository's workflow; choosing another one comes with the workflow settings.
        Item {
            id: workflowButton
            objectName: "headLineWorkflow"
            anchors.left: actions.right
            anchors.leftMargin: 30 * Scaling.dpr
            anchors.verticalCenter: parent.verticalCenter
            width: 22 * Scaling.dpr
            height: width
            visible: headLine.available && theState.workflow !== undefined
            opacity: headLine.idle ? 1 : 0.5
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: "Workflow"
            Accessible.description: ["No workflow", "feature-branch", "git-flow", "dovira-vaz"][theState.workflow] || ""
            function choose() { if (headLine.idle) headLine.chooseWorkflow() }
            Accessible.onPressAction: choose()
            Keys.onReturnPressed: choose()
            Keys.onEnterPressed: choose()
            Keys.onSpacePressed: choose()
            FocusFrame {}
            MouseArea {
                anchors.fill: parent
                enabled: headLine.idle
                cursorShape: Qt.PointingHandCursor
                onClicked: headLine.chooseWorkflow()
            }
            FontIcon {
                anchors.centerIn: parent
                visible: theState.workflow !== 1
                text: theState.workflow === 2 ? FontAwesome.Icon.tree
                    : theState.workflow === 3 ? FontAwesome.Icon.file_archive_o : FontAwesome.Icon.times_circle_o
                size: 18
            }
            Image {
                anchors.fill: parent
                visible: theState.workflow === 1
                sourceSize.width: width
                sourceSize.height: height
                source: "qrc:/images/branch-bright.png"
            }
        }

        // Shown when the update server offers a newer version; opens its download page.
        Text {
            id: updateLink
            objectName: "updateLink"
            anchors.right: logo.left
            anchors.rightMargin: 16 * Scaling.dpr
            anchors.verticalCenter: parent.verticalCenter
            visible: theState.newVersionAvailable === true && theState.downloadUrl !== undefined
                     && theState.downloadUrl !== ""
            text: "Update\nAvailable"
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 12 * Scaling.dpr
            font.underline: updateMouse.containsMouse
            color: "#9999ff"
            activeFocusOnTab: visible
            Accessible.role: Accessible.Link
            Accessible.name: "Update available: open the download page"
            Keys.onReturnPressed: Qt.openUrlExternally(theState.downloadUrl)
            Keys.onEnterPressed: Qt.openUrlExternally(theState.downloadUrl)
            Keys.onSpacePressed: Qt.openUrlExternally(theState.downloadUrl)
            Accessible.onPressAction: Qt.openUrlExternally(theState.downloadUrl)
            FocusFrame {}
            MouseArea {
                id: updateMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: Qt.openUrlExternally(theState.downloadUrl)
            }
        }

        Image {
            id: logo
            anchors.right: parent.right
            anchors.rightMargin: 10 * Scaling.dpr
            anchors.verticalCenter: parent.verticalCenter
            height: parent.height - 10 * Scaling.dpr
            width: height
            sourceSize.width: width
            sourceSize.height: height
            source: "qrc:/images/logo.png"
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Colors.headLine
        opacity: 0.6
        visible: !theState.headLineEnabled
    }
}
