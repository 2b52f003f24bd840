import QtQuick 2.15
import QtQuick.Dialogs 1.3

// The platform's folder chooser. Kept in a document of its own so that the dialog module
// is only loaded when a folder is first chosen.
FileDialog {
    selectFolder: true
    selectMultiple: false
    selectExisting: true
}
