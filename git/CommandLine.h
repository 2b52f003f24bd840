#pragma once

#include <QString>
#include <QStringList>

// Splits a command line into words: blanks separate words, single quotes keep everything
// literally, double quotes keep blanks and allow \" and \\, and a backslash outside quotes
// takes the next character literally. Used for the commands of user-defined tools.
class CommandLine
{
public:
    // False, with a reason in `error`, for an unterminated quote or a trailing backslash.
    static bool split(const QString &line, QStringList *words, QString *error = nullptr);
};
