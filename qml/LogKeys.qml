import QtQuick 2.15

// The commits of a log list as one stop of the Tab chain: the arrow keys move through
// them, Return opens or closes one, the menu key opens its commit menu. Right and Left
// move onto the commit's branch labels and back; on a label, Return and the menu key open
// the label's menu. It sits at the end of the list's header, so Tab reaches the commits
// after what is above them. The list's current index is left alone: a list gives its
// current row the focus, which would take the keys away from here.
Item {
    id: keys
    property ListView list: null
    width: 1
    height: 1
    visible: list !== null && list.count > 0
    activeFocusOnTab: true
    Accessible.role: Accessible.List
    Accessible.name: "Commits"
    Accessible.description: {
        var r = row()
        if (!r)
            return ""
        return r.markedLabel >= 0 ? "Branch label " + (r.markedLabel + 1) + " of " + r.labelCount + " of " + r.title
                                  : r.title
    }

    onActiveFocusChanged: {
        if (list === null)
            return
        list.rowsFocused = activeFocus
        if (activeFocus)
            move(0)
    }
    function row() { return list !== null ? list.itemAtIndex(list.keyRow) : null }
    function move(step) {
        if (row())
            row().markedLabel = -1
        list.keyRow = Math.max(0, Math.min(list.count - 1, list.keyRow + step))
        list.positionViewAtIndex(list.keyRow, ListView.Contain)
    }
    function moveLabel(step) {
        var r = row()
        if (r)
            r.markedLabel = Math.max(-1, Math.min(r.labelCount - 1, r.markedLabel + step))
    }
    // Return on a label opens its menu, as a click does; on the row it opens the commit.
    function activate() {
        var r = row()
        if (!r)
            return
        if (r.markedLabel >= 0)
            r.openMenu()
        else
            r.toggle()
    }
    Keys.onUpPressed: move(-1)
    Keys.onDownPressed: move(1)
    Keys.onRightPressed: moveLabel(1)
    Keys.onLeftPressed: moveLabel(-1)
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    Keys.onSpacePressed: activate()
    Keys.onMenuPressed: if (row()) row().openMenu()
}
