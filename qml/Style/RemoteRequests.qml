pragma Singleton
import QtQuick 2.15

// Requests between views of the remote operations that are not shown at the same time:
// the fetch button asks the push view to open its add-remote balloon.
QtObject {
    property bool addRemoteBalloon: false
}
