/*
 * Makes the terminal's native types and its bundled QML documents available under the QML import
 * "Term" 1.0.
 */
#include "terminal/TerminalRegistration.h"

#include "terminal/CharacterSetCodec.h"
#include "terminal/Cursor.h"
#include "terminal/MonoText.h"
#include "terminal/ObjectDestructItem.h"
#include "terminal/Screen.h"
#include "terminal/Selection.h"
#include "terminal/TerminalScreen.h"
#include "terminal/Text.h"

#include <QQmlEngine>

// Outside any namespace: the resource initialiser is a global function.
static void initTerminalResources()
{
    Q_INIT_RESOURCE(terminal_qml);
}

void lorvane::registerTerminalQmlTypes()
{
    initTerminalResources();
    CharacterSetCodec::registerAll();
    // These three types can be created in QML.
    qmlRegisterType<TerminalScreen>("Term", 1, 0, "TerminalScreen");
    qmlRegisterType<MonoText>("Term", 1, 0, "MonoText");
    qmlRegisterType<ObjectDestructItem>("Term", 1, 0, "ObjectDestructItem");
    // Text and Cursor can be used as property types in QML but not created there; the given
    // message is the error reported on an attempt.
    qmlRegisterUncreatableType<Text>("Term", 1, 0, "Text", QStringLiteral("Text segments are made by the screen"));
    qmlRegisterUncreatableType<Cursor>("Term", 1, 0, "Cursor", QStringLiteral("Cursors are made by the screen"));
    // Screen and Selection get no QML name: QML reaches them only as property values, such as
    // TerminalScreen.screen.
    qmlRegisterAnonymousType<Screen>("Term", 1);
    qmlRegisterAnonymousType<Selection>("Term", 1);
}
