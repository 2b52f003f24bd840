import QtQuick 2.15
import tarnholt 1.0

// Below a list of files that shows only its first rows: says how many there are and shows
// the next page of them.
ActionButton {
    property RowLimitModel rows: null
    readonly property int page: 100
    visible: rows !== null && rows.sourceCount > rows.count
    text: rows === null ? "" : "Show " + Math.min(page, rows.sourceCount - rows.count) + " more files ("
                               + rows.count + " of " + rows.sourceCount + " shown)"
    onClicked: rows.limit = rows.count + page
}
