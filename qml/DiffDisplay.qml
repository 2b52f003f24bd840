import QtQuick 2.15
import "Style"

// The changed files of a diff model, each with its diff when opened.
Column {
    id: display
    property var diffModel: null
    spacing: 3 * Scaling.dpr

    Repeater {
        model: display.diffModel
        delegate: DiffDelegate {
            width: display.width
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
}
