#pragma once

#include <QObject>
#include <QString>

class Screen;

// The selected range of a terminal's content: lines count the scrollback too, the end is
// exclusive. Coordinates are kept twice, working and published (once per screen dispatch).
class Selection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int startX READ startX WRITE setStartX NOTIFY startXChanged)
    Q_PROPERTY(int startY READ startY WRITE setStartY NOTIFY startYChanged)
    Q_PROPERTY(int endX READ endX WRITE setEndX NOTIFY endXChanged)
    Q_PROPERTY(int endY READ endY WRITE setEndY NOTIFY endYChanged)
    Q_PROPERTY(bool enable READ enable WRITE setEnable NOTIFY enableChanged)
public:
    explicit Selection(Screen *screen);

    int startX() const { return m_published.startX; }
    int startY() const { return m_published.startY; }
    int endX() const { return m_published.endX; }
    int endY() const { return m_published.endY; }
    bool enable() const { return m_published.enable; }

    void setStartX(int value);
    void setStartY(int value);
    void setEndX(int value);
    void setEndY(int value);
    void setEnable(bool enable);
    // Sets all four coordinates at once.
    Q_INVOKABLE void setRange(int startX, int startY, int endX, int endY);

    bool isEnabled() const { return m_working.enable; }
    // The selected text: a wrapped line gives one piece, lines are joined by "\n".
    QString text() const;

    Q_INVOKABLE void sendToClipboard() const;
    Q_INVOKABLE void sendToSelection() const;
    Q_INVOKABLE void pasteFromSelection();
    Q_INVOKABLE void pasteFromClipboard();

    void dispatchChanges();

public slots:
    void screenContentModified(size_t lineModified, int lineDiff, int contentDiff);

signals:
    void startXChanged();
    void startYChanged();
    void endXChanged();
    void endYChanged();
    void enableChanged();

private:
    struct Range
    {
        int startX = 0;
        int startY = 0;
        int endX = 0;
        int endY = 0;
        bool enable = false;
    };
    void changed();
    void updateEnable();
    void setCoordinate(int Range::*field, int value);

    Screen *m_screen;
    Range m_working;
    Range m_published;
};
