#pragma once

#include "terminal/Cursor.h"
#include "terminal/Parser.h"
#include "terminal/ScreenData.h"

#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

class ColorPalette;
class Selection;
class TermPty;
class Text;

// The model of one terminal: parser, palette, primary and alternate line buffers, the cursor
// stack, the selection and the connection to the shell. Bytes from the shell are parsed into
// it; keys from the view are encoded and written to the shell. Display items are updated by a
// change dispatch that runs at most once per frame.
class Screen : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(int height READ height WRITE setHeight NOTIFY heightChanged)
    Q_PROPERTY(int contentHeight READ contentHeight NOTIFY contentHeightChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY screenTitleChanged)
    Q_PROPERTY(Selection *selection READ selection CONSTANT)
    Q_PROPERTY(QColor defaultBackgroundColor READ defaultBackgroundColor NOTIFY defaultBackgroundColorChanged)
    Q_PROPERTY(QString platformName READ platformName CONSTANT)
    // Whether the program shows its alternate screen (full-screen programs: no scrollback).
    Q_PROPERTY(bool alternateScreen READ isAlternateScreen NOTIFY alternateScreenChanged)
    // Whether the program asked for mouse events (then clicks and drags go to it).
    Q_PROPERTY(bool mouseReporting READ mouseReporting NOTIFY mouseModeChanged)
    Q_PROPERTY(int scrollbackLimit READ scrollbackLimit WRITE setScrollbackLimit NOTIFY scrollbackLimitChanged)
public:
    static constexpr int kScrollbackRows = 10000;

    // Mouse tracking a program can ask for (DEC private modes 9, 1000, 1002, 1003).
    enum MouseTracking { MouseOff = 0, MouseX10 = 9, MouseButtons = 1000, MouseDrag = 1002, MouseAnyMotion = 1003 };
    Q_ENUM(MouseTracking)
    enum MouseAction { MousePress, MouseRelease, MouseMove };
    Q_ENUM(MouseAction)

    explicit Screen(QObject *parent = nullptr);
    ~Screen() override;

    // Starts the user's shell ($SHELL, else /bin/bash) on a pseudo-terminal.
    void start(const QString &workingDirectory);
    // The same with a chosen program and arguments.
    void start(const QString &workingDirectory, const QString &shell, const QStringList &arguments);
    TermPty *pty() const { return m_pty; }

    int width() const { return m_current->width(); }
    int height() const { return m_current->height(); }
    void setWidth(int width);
    void setHeight(int height);
    int contentHeight() const { return m_current->contentHeight(); }
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    Selection *selection() const { return m_selection; }
    QColor defaultBackgroundColor() const;
    QString platformName() const;

    ColorPalette *palette() const { return m_palette; }
    TextStyle defaultStyle() const;
    bool inverseVideo() const;
    ScreenData *currentData() const { return m_current; }
    ScreenData *primaryData() const { return m_primary; }
    bool isAlternateScreen() const { return m_current == m_alternate; }
    Cursor *cursor() const { return m_cursor; }
    bool applicationCursorKeys() const { return m_applicationCursorKeys; }
    bool bracketedPaste() const { return m_bracketedPaste; }
    MouseTracking mouseTracking() const { return m_mouseTracking; }
    bool mouseReporting() const { return m_mouseTracking != MouseOff; }
    bool sgrMouse() const { return m_sgrMouse; }
    int scrollbackLimit() const { return m_primary->scrollbackCapacity(); }
    void setScrollbackLimit(int rows);
    // Scrollback rows dropped (oldest first) from the shown buffer so far: a view that stays on
    // content line L while output arrives shows it as line L - (growth of this count).
    qint64 droppedLines() const { return m_current->droppedRows(); }
    Parser &parser() { return m_parser; }

    // Used by the parser.
    void useAlternateScreen(bool clear);
    void usePrimaryScreen(bool clearAlternate = false);
    void saveCursor();
    void restoreCursor();
    // Full reset (RIS): the primary screen, cleared, and every mode as in a new terminal. The
    // scrollback stays.
    void resetTerminal();
    void writeToPty(const QByteArray &bytes);
    void bell() { m_bell = true; }
    void fillScreen(char32_t character);
    void setApplicationCursorKeys(bool on) { m_applicationCursorKeys = on; }
    void setBracketedPaste(bool on) { m_bracketedPaste = on; }
    void setSmoothScroll(bool on) { m_smoothScroll = on; }
    void setMouseTracking(MouseTracking mode, bool on);
    void setSgrMouse(bool on) { m_sgrMouse = on; }
    // Device status (5: operating status, 6: cursor position; `dec` for the DEC form) and
    // device attributes (primary, or secondary with `secondary`) are answered to the program.
    void reportStatus(int which, bool dec);
    void reportAttributes(bool secondary);

    // Text item pool of the buffers.
    Text *takeText();
    void returnText(Text *text);
    // Hides the items of the pool (called once a dispatch has handed items out).
    void hidePooledTexts();
    void reportModifications(bool on);

    // The bytes a key sends to the shell; empty for keys that send nothing.
    static QByteArray encodeKey(const QString &text, Qt::Key key, Qt::KeyboardModifiers modifiers,
                                bool applicationCursorKeys);
    Q_INVOKABLE void sendKey(const QString &text, Qt::Key key, Qt::KeyboardModifiers modifiers);

    // The bytes a mouse event sends under the given tracking mode and encoding; empty when the
    // mode does not report it. Buttons: 0 left, 1 middle, 2 right, 64/65 wheel up/down.
    // Column and line count from 0 on the visible screen.
    static QByteArray encodeMouse(MouseTracking tracking, bool sgr, MouseAction action, int button, int column,
                                  int line, Qt::KeyboardModifiers modifiers);
    // Reports a mouse event to the program when it asked for it; false when it did not (the
    // view then selects text instead).
    Q_INVOKABLE bool sendMouse(int action, int button, int column, int line, int modifiers);
    // Mouse wheel by `steps` notches (positive: up). Reported as buttons 64/65 with mouse
    // tracking on; on the alternate screen without tracking sent as Up/Down cursor keys, so
    // pagers and editors scroll; false otherwise (the view scrolls its history).
    Q_INVOKABLE bool sendWheel(int steps, int column, int line, int modifiers);
    // Pastes text as typed input, bracketed when the program asked for it.
    void paste(const QString &text);

    Q_INVOKABLE void printScreen() const;
    Q_INVOKABLE void doubleClicked(double character, double line);
    Q_INVOKABLE void ensureVisiblePages(int top_line);

    // Schedules a change dispatch (coalesced, at most once per frame).
    void scheduleDispatch();
    // Dispatches all pending changes now.
    void dispatchNow();

public slots:
    void readData(const QByteArray &data);
    void paletteChanged();

signals:
    void widthChanged();
    void heightChanged();
    void contentHeightChanged();
    void screenTitleChanged();
    void defaultBackgroundColorChanged();
    void widthAboutToChange(int width);
    void flash();
    void reset();
    void textCreated(Text *text);
    void cursorCreated(Cursor *cursor);
    void requestHeightChange(int newHeight);
    void requestWidthChange(int newWidth);
    void dispatchTextSegmentChanges();
    void userInputReceived();
    void userInputClear();
    void hangupReceived();
    void alternateScreenChanged();
    void mouseModeChanged();
    void scrollbackLimitChanged();
    // Rows dropped from the top of the shown scrollback since the last dispatch.
    void scrollbackDropped(int rows);
    // Every byte the terminal sends to the shell: keys, pastes, replies.
    void dataSent(const QByteArray &bytes);

private:
    void dispatchTick();
    void switchTo(ScreenData *data);
    int savedIndex() const { return m_current == m_alternate ? 1 : 0; }

    ColorPalette *m_palette;
    Parser m_parser;
    ScreenData *m_primary;
    ScreenData *m_alternate;
    ScreenData *m_current;
    ScreenData *m_dispatched = nullptr;
    Cursor *m_cursor;
    bool m_cursorAnnounced = false;
    // Save cursor keeps one state per screen (primary, alternate), as restore finds it.
    Cursor::SavedState m_saved[2];
    // Where the cursor stood on the primary screen when the alternate one was shown.
    QPoint m_primaryPosition;
    qint64 m_announcedDropped = 0;
    MouseTracking m_mouseTracking = MouseOff;
    bool m_sgrMouse = false;
    Selection *m_selection;
    TermPty *m_pty = nullptr;
    bool m_sizeSet = false;
    bool m_applicationCursorKeys = false;
    bool m_bracketedPaste = false;
    bool m_smoothScroll = false;
    bool m_bell = false;
    QString m_title;
    std::vector<Text *> m_textPool;
    QTimer m_dispatchTimer;
    QElapsedTimer m_firstChange;
    QElapsedTimer m_lastChange;
    QElapsedTimer m_lastDispatch;
    int m_announcedContentHeight = -1;
};
