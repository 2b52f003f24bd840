#pragma once

#include <QLoggingCategory>

// Logging categories of the terminal library.
Q_DECLARE_LOGGING_CATEGORY(lcPtyHost)   // "tarnholt.ptyhost": bridge client
Q_DECLARE_LOGGING_CATEGORY(lcTermCursor) // "term.cursor": cursor colour changes
Q_DECLARE_LOGGING_CATEGORY(lcTermParser) // "term.parser": unknown or malformed sequences
