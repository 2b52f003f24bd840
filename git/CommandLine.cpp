/*
 * Tokenizes a command line in one left-to-right pass, building the current word and pushing it at
 * each run of blanks (space, tab, newline, carriage return). Quotes and backslashes only change
 * how characters join the current word and never end it, so a'b'"c" yields the single word abc.
 */
#include "git/CommandLine.h"

bool CommandLine::split(const QString &line, QStringList *words, QString *error)
{
    QStringList result;
    QString word;
    bool inWord = false; // a word has begun, even an empty quoted one
    const int size = line.size();
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };

    for (int i = 0; i < size; ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (inWord) {
                result << word;
                word.clear();
                inWord = false;
            }
            continue;
        }
        // Any non-blank, even a quote that adds nothing, starts a word, so '' yields one empty
        // word.
        inWord = true;
        if (c == QLatin1Char('\\')) {
            // A backslash as the last character fails; otherwise the next character, blank or
            // quote included, is taken literally.
            if (++i >= size)
                return fail(QStringLiteral("trailing backslash"));
            word += line.at(i);
        } else if (c == QLatin1Char('\'')) {
            const int close = line.indexOf(QLatin1Char('\''), i + 1);
            if (close < 0)
                return fail(QStringLiteral("unterminated single quote at column %1").arg(i + 1));
            // Everything between the quotes is copied verbatim, backslashes too, and scanning
            // resumes after the closing quote.
            word += line.midRef(i + 1, close - i - 1);
            i = close;
        } else if (c == QLatin1Char('"')) {
            const int open = i;
            for (++i;; ++i) {
                if (i >= size)
                    return fail(QStringLiteral("unterminated double quote at column %1").arg(open + 1));
                const QChar q = line.at(i);
                if (q == QLatin1Char('"'))
                    break;
                // Only \" and \\ are escapes inside double quotes, so Windows paths survive.
                if (q == QLatin1Char('\\') && i + 1 < size
                    && (line.at(i + 1) == QLatin1Char('"') || line.at(i + 1) == QLatin1Char('\\'))) {
                    // The backslash is dropped and the escaped character kept; any other backslash
                    // stays, so "C:\dir" keeps its backslash.
                    word += line.at(++i);
                    continue;
                }
                word += q;
            }
        } else {
            word += c;
        }
    }
    if (inWord)
        result << word;
    if (words)
        *words = result;
    if (error)
        error->clear();
    return true;
}
