#pragma once

#include <QString>

class Screen;
class ScreenData;

// Shows the program's own command log in a terminal without involving the program that runs
// there: every finished log line is inserted as rows above the line the cursor is on (the
// shell's prompt, a half-typed command, a running program's output line), into the primary
// buffer. Nothing is written to the pseudo-terminal, and the cursor's line keeps its content.
// While a full-screen program has the alternate screen, the lines go above the primary
// screen's last written line and show once the program ends.
class TerminalLog
{
public:
    explicit TerminalLog(Screen *screen);

    // Adds text; lines are shown as they are completed by "\n". With `newlineFirst` a
    // started line is ended first.
    void write(const QString &text, bool newlineFirst = false);
    // Shows the started line, if any.
    void flush();

private:
    void insertLine(const QString &line);
    // Makes an empty row directly above row `*above` and answers it; `*above` follows the row
    // it named.
    int insertRow(ScreenData *data, int *above);

    Screen *m_screen;
    QString m_tail;
};
