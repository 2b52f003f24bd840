#pragma once

#include <QString>

// Shows a modal "Fatal Error" box with `message` and one OK button, then ends the
// process through Qt's fatal-message path with the same text. Never returns.
[[noreturn]] void fatalError(const QString &message);

// Tests replace the box and the process end by a function of their own; it must not return
// normally to the caller expecting the process to go on (throwing or longjmp is fine).
using FatalErrorHook = void (*)(const QString &message);
void setFatalErrorHook(FatalErrorHook hook);
