import QtQuick 2.15

// Asks for an existing repository's folder. The native side creates one per use and sets
// `exec`; the answer comes as `accepted(fileUrl)` or `rejected()`.
Item {
    id: dialogItem
    property bool exec: false
    signal accepted(string filename)
    signal rejected()

    onExecChanged: {
        if (!exec)
            return
        var dialog = folderDialog.createObject(dialogItem, {
            title: "Please choose a repository to open",
            folder: theState.lastFolder !== undefined ? theState.lastFolder : ""
        })
        // The answer goes out once the dialog has finished closing: what it starts may
        // release the dialog, which still emits its own signals after these.
        dialog.accepted.connect(function() {
            var url = String(dialog.fileUrl)
            dialogItem.exec = false
            Qt.callLater(function() { dialogItem.accepted(url) })
        })
        dialog.rejected.connect(function() {
            dialogItem.exec = false
            Qt.callLater(function() { dialogItem.rejected() })
        })
        dialog.open()
    }

    Component {
        id: folderDialog
        FolderDialog {}
    }
}
