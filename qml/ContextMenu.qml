import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

// A menu that gives the keyboard focus back to the item that had it when the menu opened.
// A closing popup hands the focus to the window's root, where no key reaches a control:
// after a menu opened from the keyboard, the user would have to start over with Tab. An
// entry that moved the focus on (into a view or a question) keeps it there.
Menu {
    id: menu
    property Item focusBack: null
    // As wide as its widest entry: an entry never loses the end of its text.
    width: {
        var widest = implicitWidth
        for (var i = 0; i < count; ++i) {
            var entry = itemAt(i)
            if (entry && entry.visible)
                widest = Math.max(widest, entry.implicitWidth + leftPadding + rightPadding)
        }
        return widest
    }
    onAboutToShow: focusBack = menu.parent ? menu.parent.Window.activeFocusItem : null
    onClosed: {
        var back = focusBack
        focusBack = null
        if (back === null || !back.visible || menu.parent === null)
            return
        var window = menu.parent.Window.window
        if (window !== null && (window.activeFocusItem === null || window.activeFocusItem === window.contentItem))
            back.forceActiveFocus()
    }
}
