import QtQuick 2.15
import "Style"

// A one-line input with a grey placeholder (`defaultText`) while it is empty.
FocusScope {
    id: lineInput
    property alias text: input.text
    property string defaultText: ""
    property alias echoMode: input.echoMode
    property alias readOnly: input.readOnly
    property alias inputObjectName: input.objectName
    // Whether Tab stops here (off where a box walks its controls itself).
    property alias tabStop: input.activeFocusOnTab
    property real fontSize: 14
    // What a screen reader calls the input; the placeholder text unless set.
    property string accessibleName: defaultText
    signal accepted()
    signal editingFinished()

    function selectAll() { input.selectAll() }
    // Shows the text from its start (the cursor goes there).
    function showStart() { input.cursorPosition = 0 }

    implicitHeight: input.implicitHeight + 12 * Scaling.dpr
    implicitWidth: 300 * Scaling.dpr

    Rectangle {
        anchors.fill: parent
        color: lineInput.enabled ? "#ffffff" : "#e4e3e3"
        // The focus mark: a thicker frame in the focus colour.
        border.color: input.activeFocus ? Colors.focusMark : Colors.greyBorder
        border.width: input.activeFocus ? 2 * Scaling.dpr : Math.max(1, Scaling.dpr)
        radius: 2 * Scaling.dpr
    }
    TextInput {
        id: input
        // Named after the field unless the user of the field names it.
        objectName: lineInput.objectName !== "" ? lineInput.objectName + "Text" : ""
        anchors.fill: parent
        anchors.leftMargin: 6 * Scaling.dpr
        anchors.rightMargin: 6 * Scaling.dpr
        verticalAlignment: TextInput.AlignVCenter
        focus: true
        clip: true
        selectByMouse: true
        font.family: "Courier"
        font.pixelSize: lineInput.fontSize * Scaling.dpr
        color: lineInput.enabled ? "#000000" : Colors.greyedText
        activeFocusOnTab: true
        Accessible.role: Accessible.EditableText
        Accessible.name: lineInput.accessibleName
        Accessible.passwordEdit: echoMode === TextInput.Password
        onAccepted: lineInput.accepted()
        onEditingFinished: lineInput.editingFinished()
    }
    Text {
        anchors.fill: input
        verticalAlignment: Text.AlignVCenter
        visible: input.text === ""
        text: lineInput.defaultText
        font: input.font
        color: "#9a9a9a"
        elide: Text.ElideRight
    }
}
