import QtQuick 2.15
import QtQuick.Window 2.15

// A view that is made the first time it is shown and afterwards only hidden, so the
// window appears without building views nobody has asked for yet.
Loader {
    id: lazy
    property bool shown: false
    anchors.fill: parent
    visible: shown
    active: false
    onShownChanged: if (shown) active = true
    Component.onCompleted: if (shown) active = true

    // When the item with the keyboard goes (the row of a file just discarded), the keyboard
    // falls back to the view itself, where it shows nowhere and Tab finds no way on: the
    // view's first stop takes it.
    Connections {
        target: lazy.Window.window
        enabled: lazy.visible
        function onActiveFocusItemChanged() {
            if (lazy.Window.activeFocusItem === lazy)
                Qt.callLater(lazy.focusFirstStop)
        }
    }
    function focusFirstStop() {
        if (Window.activeFocusItem !== lazy || !item)
            return
        var next = lazy.nextItemInFocusChain(true)
        if (next && next !== lazy)
            next.forceActiveFocus(Qt.TabFocusReason)
    }
}
