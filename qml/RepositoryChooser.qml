import QtQuick 2.15
import QtQuick.Controls 1.4 as C1
import QtQuick.Controls.Styles 1.4 as S1
import "Style"
import "fonts/awesome/fontawesome.js" as FontAwesome

// The repository chooser: a head that opens and closes it, the tree of repositories and
// their submodules, and a row of sort, add and remove icons.
Item {
    id: chooser
    property bool open: false
    readonly property real headHeight: 40 * Scaling.dpr
    readonly property var repositoryModel: typeof theRepositoryModel !== "undefined" ? theRepositoryModel : null
    // Sort orders of the repository model.
    readonly property int sortDate: 0
    readonly property int sortAlpha: 1
    readonly property bool idle: !theState.hasActiveAction

    signal clickedHeadLine()
    signal clickedItem(var index)
    // A row was picked; `point` is its name's place in the chooser.
    signal pickedAt(point point)

    function has(name) { return typeof theState[name] === "function" }

    Rectangle {
        id: head
        objectName: "chooserHead"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: chooser.headHeight
        color: Colors.headLine
        // The head opens and closes the chooser, also from the keyboard.
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: chooser.open ? "Close the repository chooser" : "Open the repository chooser"
        Accessible.onPressAction: if (theState.repositoryEnabled) chooser.clickedHeadLine()
        Keys.onReturnPressed: if (theState.repositoryEnabled) chooser.clickedHeadLine()
        Keys.onEnterPressed: if (theState.repositoryEnabled) chooser.clickedHeadLine()
        Keys.onSpacePressed: if (theState.repositoryEnabled) chooser.clickedHeadLine()
        FocusFrame { anchors.margins: 2 * Scaling.dpr }

        FontIcon {
            id: triangle
            anchors.left: parent.left
            anchors.leftMargin: 12 * Scaling.dpr
            anchors.verticalCenter: parent.verticalCenter
            width: 14 * Scaling.dpr
            text: chooser.open ? FontAwesome.Icon.caret_down : FontAwesome.Icon.caret_right
            size: 16
        }
        Text {
            id: title
            anchors.left: triangle.right
            anchors.leftMargin: 8 * Scaling.dpr
            anchors.verticalCenter: parent.verticalCenter
            text: "Repository"
            font.pixelSize: 18 * Scaling.dpr
            color: Colors.brightText
        }
        Rectangle {
            objectName: "chooserTodoCount"
            anchors.left: title.right
            anchors.leftMargin: 10 * Scaling.dpr
            anchors.verticalCenter: parent.verticalCenter
            visible: chooser.repositoryModel !== null && chooser.repositoryModel.todoCount !== 0
            width: Math.max(height, todoText.implicitWidth + 10 * Scaling.dpr)
            height: 20 * Scaling.dpr
            radius: 5 * Scaling.dpr
            color: Colors.brightBackground
            Text {
                id: todoText
                anchors.centerIn: parent
                text: chooser.repositoryModel !== null ? chooser.repositoryModel.todoCount : ""
                font.pixelSize: 13 * Scaling.dpr
                color: Colors.darkText
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: theState.repositoryEnabled
            cursorShape: Qt.PointingHandCursor
            onClicked: chooser.clickedHeadLine()
        }
        Rectangle {
            anchors.fill: parent
            color: Colors.headLine
            opacity: 0.6
            visible: !theState.repositoryEnabled
        }
    }

    Rectangle {
        id: panel
        objectName: "chooserPanel"
        anchors.top: head.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: chooser.open ? chooser.height - head.height : 0
        visible: height > 0
        clip: true
        color: Colors.headLine
        enabled: theState.repositoryEnabled

        Behavior on height { NumberAnimation { duration: 100 } }

        C1.TreeView {
            id: tree
            objectName: "repositoryView"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: tools.top
            model: chooser.repositoryModel
            headerVisible: false
            alternatingRowColors: false
            backgroundVisible: false
            frameVisible: false
            horizontalScrollBarPolicy: Qt.ScrollBarAlwaysOff
            verticalScrollBarPolicy: chooser.open ? Qt.ScrollBarAsNeeded : Qt.ScrollBarAlwaysOff
            // Arrow keys move through the rows (left and right fold), Return opens one.
            activeFocusOnTab: true
            Accessible.role: Accessible.Tree
            Accessible.name: "Repositories"
            onActivated: pick(index)
            function pick(index) {
                if (!chooser.idle)
                    return
                var row = tree.__listView.currentItem
                var place = row ? row.mapToItem(chooser, 0, 0) : Qt.point(0, chooser.headHeight)
                chooser.pickedAt(Qt.point(place.x + 22 * Scaling.dpr, place.y))
                chooser.clickedItem(index)
            }

            // A click on a row's arrow folds the row only; the tree reports it as a click on the
            // row as well, right after the folding, which would open the repository and close
            // the list before its submodules could be chosen.
            property bool folded: false
            function noteFolded() {
                folded = true
                Qt.callLater(function() { tree.folded = false })
            }
            onExpanded: {
                noteFolded()
                if (chooser.repositoryModel)
                    chooser.repositoryModel.setExpanded(index, true)
            }
            onCollapsed: {
                noteFolded()
                if (chooser.repositoryModel)
                    chooser.repositoryModel.setExpanded(index, false)
            }
            onClicked: if (!folded) pick(index)

            style: S1.TreeViewStyle {
                backgroundColor: Colors.headLine
                indentation: 18 * Scaling.dpr
                branchDelegate: Item {
                    width: 16 * Scaling.dpr
                    height: 20 * Scaling.dpr
                    FontIcon {
                        anchors.centerIn: parent
                        text: styleData.isExpanded ? FontAwesome.Icon.caret_down : FontAwesome.Icon.caret_right
                        size: 12
                        color: "#b7b6b6"
                    }
                }
            }

            rowDelegate: Item {
                // A band separates the top-level projects (the "superProject" sections).
                readonly property bool topLevel: typeof model !== "undefined" && model !== null
                                                 && model._q_TreeView_ItemDepth === 0
                height: 20 * Scaling.dpr + (topLevel && styleData.row > 0 ? 6 * Scaling.dpr : 0)
                // The row the arrow keys are on, while the tree has the keyboard.
                Rectangle {
                    objectName: "focusMark"
                    anchors.fill: parent
                    anchors.topMargin: parent.height - 20 * Scaling.dpr
                    color: "transparent"
                    border.color: Colors.focusMark
                    border.width: 2 * Scaling.dpr
                    visible: tree.activeFocus && tree.__listView.currentIndex === styleData.row
                }
            }

            itemDelegate: Item {
                id: rowItem
                // A row may still point at an entry the list has just dropped (its name is gone then).
                readonly property var repository: styleData.value !== undefined && styleData.value !== null
                                                  && styleData.value.name !== undefined ? styleData.value : null
                readonly property bool isSelected: repository !== null && chooser.repositoryModel !== null
                                                   && chooser.repositoryModel.repository === repository
                // A row may outlive its repository for a moment while the list changes.
                readonly property string statusIcon: repository !== null && repository.statusIcon !== undefined
                                                     ? repository.statusIcon : ""

                Item {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 20 * Scaling.dpr

                    Item {
                        id: marker
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18 * Scaling.dpr
                        height: 16 * Scaling.dpr
                        FontIcon {
                            anchors.centerIn: parent
                            visible: styleData.depth === 0
                            text: FontAwesome.Icon.folder
                            size: 13
                            color: rowItem.isSelected ? Colors.brightText : "#b7b6b6"
                        }
                        Image {
                            anchors.centerIn: parent
                            visible: styleData.depth > 0
                            width: 14 * Scaling.dpr
                            height: 14 * Scaling.dpr
                            sourceSize.width: width
                            sourceSize.height: height
                            source: "qrc:/images/corner-arrow.png"
                        }
                    }
                    Text {
                        id: nameText
                        objectName: "repositoryName"
                        anchors.left: marker.right
                        anchors.leftMargin: 4 * Scaling.dpr
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, parent.width - marker.width - statusGlyph.width - 16 * Scaling.dpr)
                        text: rowItem.repository !== null && rowItem.repository.name !== undefined
                              ? rowItem.repository.name : ""
                        elide: Text.ElideRight
                        font.pixelSize: 14 * Scaling.dpr
                        color: rowItem.isSelected ? Colors.brightText : "#b7b6b6"
                    }
                    FontIcon {
                        id: statusGlyph
                        anchors.left: nameText.right
                        anchors.leftMargin: 6 * Scaling.dpr
                        anchors.verticalCenter: parent.verticalCenter
                        visible: rowItem.statusIcon !== ""
                        text: rowItem.statusIcon
                        size: 12
                        rotating: text === FontAwesome.Icon.spinner
                        color: text === FontAwesome.Icon.check ? "#00ff00"
                             : text === FontAwesome.Icon.exclamation_triangle ? "#ffff00" : Colors.brightText
                    }
                }
            }

            C1.TableViewColumn {
                role: "name"
                width: tree.viewport.width
            }
        }

        Row {
            id: tools
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.leftMargin: 10 * Scaling.dpr
            height: 32 * Scaling.dpr
            spacing: 16 * Scaling.dpr

            IconButton {
                objectName: "chooserSort"
                anchors.verticalCenter: parent.verticalCenter
                visible: chooser.repositoryModel !== null
                readonly property bool alphabetical: chooser.repositoryModel !== null
                                                     && chooser.repositoryModel.sortOrder === chooser.sortAlpha
                text: alphabetical ? FontAwesome.Icon.sort_alpha_asc : FontAwesome.Icon.sort_numeric_desc
                name: alphabetical ? "Sort by last activity" : "Sort alphabetically"
                size: 18
                enabled: chooser.idle
                onClicked: chooser.repositoryModel.sortOrder =
                           chooser.repositoryModel.sortOrder === chooser.sortAlpha ? chooser.sortDate : chooser.sortAlpha
            }
            IconButton {
                objectName: "chooserAdd"
                anchors.verticalCenter: parent.verticalCenter
                visible: chooser.has("startAddLocalRepository")
                text: FontAwesome.Icon.plus
                name: "Add a repository"
                size: 18
                enabled: chooser.idle
                onClicked: theState.startAddLocalRepository()
            }
            IconButton {
                objectName: "chooserRemove"
                anchors.verticalCenter: parent.verticalCenter
                visible: chooser.has("startRemoveLocalRepository")
                text: FontAwesome.Icon.minus
                name: "Remove the selected repository from the list"
                size: 18
                enabled: chooser.idle
                onClicked: theState.startRemoveLocalRepository()
            }
        }
    }
}
