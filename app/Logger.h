#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(logLocking)
Q_DECLARE_LOGGING_CATEGORY(logLogger)

namespace Logger {

// The filter rules set right after the handler is installed.
QString filterRules();

// Opens the log file in the writable application-data folder and installs the handler.
// Returns false when the log file is not usable (the caller then ends the process).
// `folderOverride` replaces the platform's answer; an empty override given as such
// (see `useFolderOverride`) stands for "the platform answered nothing".
bool setUp();
bool setUpIn(const QString &folder);

// Sets the filter rules (step after set-up).
void applyFilterRules();

// Reinstalls the handler that was active before set-up.
void restore();

QString logFilePath();

// The time stamp the handler puts before every message: "hh:mm:ss::zzz ".
QString timeStamped(const QString &message);

}
