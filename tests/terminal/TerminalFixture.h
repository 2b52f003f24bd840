/*
 * Wraps a Screen of a chosen size so tests can feed it terminal bytes and read back its rows,
 * scrollback, cursor and cells, while everything the screen emits through dataSent accumulates in
 * sent. Each reader calls currentData() again, so it always reads whichever ScreenData the screen
 * holds at that moment.
 */
#pragma once

#include "terminal/Cursor.h"
#include "terminal/Screen.h"
#include "terminal/ScreenData.h"

#include <QByteArray>
#include <QStringList>

// A screen model of a chosen size without a shell, with what it sends back collected.
struct TerminalFixture
{
    Screen screen;
    QByteArray sent;

    TerminalFixture(int width, int height)
    {
        screen.setWidth(width);
        screen.setHeight(height);
        QObject::connect(&screen, &Screen::dataSent, [this](const QByteArray &bytes) { sent += bytes; });
    }

    void feed(const QByteArray &bytes) { screen.readData(bytes); }

    // The visible rows, top first.
    QStringList rows() const
    {
        ScreenData *data = screen.currentData();
        QStringList out;
        for (int r = 0; r < data->height(); ++r)
            out << data->lineText(data->scrollbackRows() + r);
        return out;
    }

    QStringList scrollback() const
    {
        ScreenData *data = screen.currentData();
        QStringList out;
        for (int line = 0; line < data->scrollbackRows(); ++line)
            out << data->lineText(line);
        return out;
    }

    QPoint cursor() const { return screen.cursor()->position(); }

    const Cell *cell(int row, int column) const
    {
        const Row &r = screen.currentData()->row(row);
        // A column at or past the cells this row stores yields nullptr instead of a cell.
        return column < int(r.cells.size()) ? &r.cells[size_t(column)] : nullptr;
    }
};
