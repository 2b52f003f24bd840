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
        dialog.accepted.connect(function() { dialogItem.exec = false; dialogItem.accepted(String(dialog.fileUrl)) })
        dialog.rejected.connect(function() { dialogItem.exec = false; dialogItem.rejected() })
        dialog.open()
    }

    Component {
        id: folderDialog
        FolderDialog {}
    }
}
