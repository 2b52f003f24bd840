import QtQuick 2.15
import tarnholt 1.0
import "Style"
import "Keyboard.js" as Keyboard

// The files of one diff model in the commit view: the first 100 once the model is read, more
// a page at a time from the button below them.
Column {
    id: list
    property var diffModel: null
    property string kind: "plain"
    spacing: 3 * Scaling.dpr
    Accessible.role: Accessible.List
    Accessible.name: "Changed files"

    RowLimitModel {
        id: shownRows
        source: list.diffModel
        frozen: list.diffModel !== null && list.diffModel.busy
        rowsPerTurn: 10
    }
    Repeater {
        id: files
        model: shownRows
        delegate: CommitFileDelegate {
            onMoveFocus: {
                var next = files.itemAt(index + step)
                if (next) {
                    next.focusBar()
                    Keyboard.reveal(next)
                }
            }
            width: list.width
            kind: list.kind
            diffModel: list.diffModel
            row: index
            path: model.path !== undefined ? String(model.path) : ""
            insertions: model.insertions
            deletions: model.deletions
            diff: model.open ? String(model.diff) : ""
            open: model.open
            checked: model.checked
            conflict: model.conflict
            isNew: model.isNew
            maxChanges: list.diffModel ? list.diffModel.maxChanges : 1
        }
    }
    MoreFilesButton {
        objectName: "moreFiles:" + list.kind
        rows: shownRows
    }
}
