pragma Singleton
import QtQuick 2.15

// The window's scale (`dpr`), shared so that documents created outside the root window
// (dialogs made by the native side) size themselves alike. The root window sets it.
QtObject {
    property real dpr: 1
}
