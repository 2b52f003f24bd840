#pragma once

#include <QJSValue>
#include <QJSValueList>

// Calls a function handed over from QML. An exception in it (a name that is gone with its
// view, say) would otherwise pass without a word and leave the user's action undone: it is
// logged as a warning, with where the function was called from.
inline QJSValue callJsFunction(QJSValue function, const QJSValueList &arguments, const char *caller)
{
    const QJSValue result = function.call(arguments);
    if (result.isError()) {
        qWarning("%s: the answer failed: %s (line %d)", caller, qUtf8Printable(result.toString()),
                 result.property(QStringLiteral("lineNumber")).toInt());
    }
    return result;
}
