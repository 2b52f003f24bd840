import QtQuick 2.15
import tarnholt 1.0

// Below a list of files that shows only its first rows: says how many there are and shows
// the next page of them.
ActionButton {
    property RowLimitModel rows: null
    readonly property int page: 100
    // Shown only for rows past the limit, not while the rows within it are still being made.
    visible: rows !== null && rows.beyondLimit > 0
    text: rows === null ? "" : "Show " + Math.min(page, rows.beyondLimit) + " more files ("
                               + rows.limit + " of " + rows.sourceCount + " shown)"
    onClicked: rows.limit += page
}
