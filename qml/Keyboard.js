.pragma library

// Scrolls the nearest flickable around `item` just enough to show the item whole (its top
// when it is taller than the view). For rows the keyboard moves to.
function reveal(item) {
    if (!item)
        return
    var flick = item.parent
    while (flick && (flick.contentY === undefined || flick.contentItem === undefined))
        flick = flick.parent
    if (!flick)
        return
    var top = item.mapToItem(flick.contentItem, 0, 0).y
    var wanted = flick.contentY
    if (top < wanted || item.height > flick.height)
        wanted = top
    else if (top + item.height > wanted + flick.height)
        wanted = top + item.height - flick.height
    var lowest = flick.originY - flick.topMargin
    var highest = flick.originY + flick.contentHeight + flick.bottomMargin - flick.height
    flick.contentY = Math.max(lowest, Math.min(highest, wanted))
}

// Moves the keyboard focus `step` places (1 or -1) round the visible items of `items`,
// for boxes that keep Tab and Shift+Tab to their own controls.
function cycle(items, step) {
    var shown = items.filter(function(item) { return item.visible && item.enabled })
    if (shown.length === 0)
        return
    var at = -1
    for (var i = 0; i < shown.length; ++i) {
        if (shown[i].activeFocus)
            at = i
    }
    var next = at < 0 ? (step > 0 ? 0 : shown.length - 1) : (at + step + shown.length) % shown.length
    shown[next].forceActiveFocus(step > 0 ? Qt.TabFocusReason : Qt.BacktabFocusReason)
}

// Gives the keyboard back when a box or an overlay closes: to `item`, the control that had
// it before, while that can still take it, else to `fallback`. (A hidden item keeps the
// focus otherwise, and Tab goes nowhere.)
function giveBack(item, fallback) {
    var target = item && item.visible && item.enabled ? item : fallback
    if (target)
        target.forceActiveFocus()
}
