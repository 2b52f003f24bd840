import QtQuick 2.15

// The commits of a log list as one stop of the Tab chain: the arrow keys move through
// them, Return opens or closes one, the menu key opens its commit menu. It sits at the
// end of the list's header, so Tab reaches the commits after what is above them. The
// list's current index is left alone: a list gives its current row the focus, which would
// take the keys away from here.
Item {
    id: keys
    property ListView list: null
    width: 1
    height: 1
    visible: list !== null && list.count > 0
    activeFocusOnTab: true
    Accessible.role: Accessible.List
    Accessible.name: "Commits"
    Accessible.description: row() ? row().title : ""

    onActiveFocusChanged: {
        if (list === null)
            return
        list.rowsFocused = activeFocus
        if (activeFocus)
            move(0)
    }
    function row() { return list !== null ? list.itemAtIndex(list.keyRow) : null }
    function move(step) {
        list.keyRow = Math.max(0, Math.min(list.count - 1, list.keyRow + step))
        list.positionViewAtIndex(list.keyRow, ListView.Contain)
    }
    Keys.onUpPressed: move(-1)
    Keys.onDownPressed: move(1)
    Keys.onReturnPressed: if (row()) row().toggle()
    Keys.onEnterPressed: if (row()) row().toggle()
    Keys.onSpacePressed: if (row()) row().toggle()
    Keys.onMenuPressed: if (row()) row().openMenu()
}
