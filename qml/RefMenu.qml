import QtQuick 2.15
import QtQuick.Controls 2.15
import tarnholt 1.0

// The menu of a branch label on a commit ("Reference Menu").
ContextMenu {
    id: menu
    property string name: ""
    property int type: 0 // Ref.Type: 1 local branch, 2 remote branch, 3 tag
    title: "Reference Menu"
    onClosed: destroy()
    Clipboard { id: clipboard }

    MenuItem {
        objectName: "refMenuCheckout"
        text: "Checkout"
        visible: menu.type === 1 || menu.type === 2
        height: visible ? implicitHeight : 0
        enabled: !theState.hasActiveAction
        onTriggered: theState.onStartSwitchBranchName(menu.name)
    }
    MenuItem {
        objectName: "refMenuCopy"
        text: "Copy"
        onTriggered: clipboard.text = menu.name
    }
    MenuItem {
        objectName: "refMenuDelete"
        text: "Delete"
        visible: (menu.type === 1 && menu.name !== theState.branchName) || menu.type === 2
        height: visible ? implicitHeight : 0
        enabled: !theState.hasActiveAction
        onTriggered: {
            var name = menu.name
            var type = menu.type
            // The menu and its names are gone when the answer comes: the answer keeps its own.
            var state = theState
            if (type === 2) {
                // The native side asks, naming the remote: this deletes on the server.
                state.deleteBranch(name, type)
                return
            }
            state.questionBox("Do you really want to delete the branch '" + name + "'?", function(yes) {
                if (yes)
                    state.deleteBranch(name, type)
            })
        }
    }
}
