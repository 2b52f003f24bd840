/*
 * Defines the logging categories that TerminalLogging.h declares, with their names.
 */
#include "terminal/TerminalLogging.h"

Q_LOGGING_CATEGORY(lcPtyHost, "tarnholt.ptyhost")
Q_LOGGING_CATEGORY(lcTermCursor, "term.cursor")
Q_LOGGING_CATEGORY(lcTermParser, "term.parser")
