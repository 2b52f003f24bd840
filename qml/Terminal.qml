import QtQuick 2.15

// The built-in terminal of one repository: the terminal view of the "Term" documents
// (Screen.qml lives in the same resource folder). The footer starts it with the path.
Screen {
    objectName: "repositoryTerminal"
}
