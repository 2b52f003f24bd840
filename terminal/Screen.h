#pragma once

#include "terminal/Parser.h"
#include "terminal/ScreenData.h"

#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

class ColorPalette;
class Cursor;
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
public:
    static constexpr int kScrollbackRows = 500;
    static constexpr int kMaxSavedCursors = 16;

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
    Cursor *cursor() const { return m_cursors.back(); }
    int cursorCount() const { return int(m_cursors.size()); }
    bool applicationCursorKeys() const { return m_applicationCursorKeys; }
    bool bracketedPaste() const { return m_bracketedPaste; }
    // Mouse reporting the program asked for: 0 (none), 1000 (clicks), 1002 (and drags),
    // 1003 (and all motion); SGR coordinates (1006).
    int mouseTracking() const { return m_mouseTracking; }
    bool sgrMouse() const { return m_sgrMouse; }
    Parser &parser() { return m_parser; }

    // Used by the parser.
    void useAlternateScreen(bool clear);
    void usePrimaryScreen();
    void saveCursor();
    void restoreCursor();
    void writeToPty(const QByteArray &bytes);
    void bell() { m_bell = true; }
    void fillScreen(char32_t character);
    void setApplicationCursorKeys(bool on) { m_applicationCursorKeys = on; }
    void setBracketedPaste(bool on) { m_bracketedPaste = on; }
    void setMouseTracking(int mode) { m_mouseTracking = mode; }
    void setSgrMouse(bool on) { m_sgrMouse = on; }
    void setSmoothScroll(bool on) { m_smoothScroll = on; }
    void setColumnMode(int columns);

    // Text item pool of the buffers.
    Text *takeText();
    void returnText(Text *text);
    void reportModifications(bool on);

    // The bytes a key sends to the shell; empty for keys that send nothing.
    static QByteArray encodeKey(const QString &text, Qt::Key key, Qt::KeyboardModifiers modifiers,
                                bool applicationCursorKeys);
    Q_INVOKABLE void sendKey(const QString &text, Qt::Key key, Qt::KeyboardModifiers modifiers);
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
    // Every byte the terminal sends to the shell: keys, pastes, replies.
    void dataSent(const QByteArray &bytes);

private:
    void dispatchTick();
    void switchTo(ScreenData *data);
    void discardCursor(Cursor *cursor);

    ColorPalette *m_palette;
    Parser m_parser;
    ScreenData *m_primary;
    ScreenData *m_alternate;
    ScreenData *m_current;
    ScreenData *m_dispatched = nullptr;
    std::vector<Cursor *> m_cursors;
    std::vector<Cursor *> m_newCursors;
    std::vector<Cursor *> m_poppedCursors;
    Selection *m_selection;
    TermPty *m_pty = nullptr;
    bool m_sizeSet = false;
    bool m_applicationCursorKeys = false;
    bool m_bracketedPaste = false;
    int m_mouseTracking = 0;
    bool m_sgrMouse = false;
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
