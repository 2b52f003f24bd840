import QtQuick 2.15
import tarnholt 1.0
import "Style"
import "Keyboard.js" as Keyboard

// The changed files of a diff model, each with its diff when opened. One stop of the Tab
// chain: the arrow keys move through the files, Return opens or closes one, the menu key
// opens its menu. The first 100 files are made into rows once the model is read; more come
// a page at a time from the button below them.
Column {
    id: display
    property var diffModel: null
    // The file the keyboard is on.
    property int current: 0
    spacing: 3 * Scaling.dpr

    activeFocusOnTab: files.count > 0
    Accessible.role: Accessible.List
    Accessible.name: "Changed files"
    function row() { return files.itemAt(Math.min(current, files.count - 1)) }
    function move(step) {
        current = Math.max(0, Math.min(files.count - 1, current + step))
        Keyboard.reveal(row())
    }
    onActiveFocusChanged: if (activeFocus) move(0)
    Keys.onUpPressed: move(-1)
    Keys.onDownPressed: move(1)
    Keys.onReturnPressed: if (row()) row().toggle()
    Keys.onEnterPressed: if (row()) row().toggle()
    Keys.onSpacePressed: if (row()) row().toggle()
    Keys.onMenuPressed: if (row()) row().openMenu()

    RowLimitModel {
        id: shownRows
        source: display.diffModel
        frozen: display.diffModel !== null && display.diffModel.busy
        rowsPerTurn: 10
    }
    Repeater {
        id: files
        model: shownRows
        delegate: DiffDelegate {
            width: display.width
            marked: display.activeFocus && index === display.current
            diffModel: display.diffModel
            row: index
            path: model.path !== undefined ? String(model.path) : ""
            insertions: model.insertions
            deletions: model.deletions
            diff: model.open ? String(model.diff) : ""
            open: model.open
            conflict: model.conflict
            submodule: model.type === 1
            isNew: model.isNew
            maxChanges: display.diffModel ? display.diffModel.maxChanges : 1
        }
    }
    MoreFilesButton {
        objectName: "moreFiles"
        rows: shownRows
    }
}
