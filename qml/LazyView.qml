import QtQuick 2.15

// A view that is made the first time it is shown and afterwards only hidden, so the
// window appears without building views nobody has asked for yet.
Loader {
    property bool shown: false
    anchors.fill: parent
    visible: shown
    active: false
    onShownChanged: if (shown) active = true
    Component.onCompleted: if (shown) active = true
}
