/*
 * Declares the display object for one run that the QML text item binds to. Every property is
 * read-only to QML and has its own change signal, except faint, italic and strikeOut, which share
 * attributesChanged. C++ code changes values only through the setters, which group related values
 * and emit only on real change.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QString>

// One run of equally styled characters on one screen row, as the QML text item shows it.
// Owned and pooled by the Screen; a line of the buffer borrows it while the run is visible.
class Text : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(int index READ index NOTIFY indexChanged)
    Q_PROPERTY(int line READ line NOTIFY lineChanged)
    Q_PROPERTY(QColor foregroundColor READ foregroundColor NOTIFY foregroundColorChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY backgroundColorChanged)
    Q_PROPERTY(bool bold READ bold NOTIFY boldChanged)
    Q_PROPERTY(bool underline READ underline NOTIFY underlineChanged)
    Q_PROPERTY(bool blinking READ blinking NOTIFY blinkingChanged)
    Q_PROPERTY(bool faint READ faint NOTIFY attributesChanged)
    Q_PROPERTY(bool italic READ italic NOTIFY attributesChanged)
    Q_PROPERTY(bool strikeOut READ strikeOut NOTIFY attributesChanged)
    // Every character of the run takes two cells (the run is all wide characters).
    Q_PROPERTY(bool wide READ wide NOTIFY wideChanged)
    Q_PROPERTY(bool latin READ latin NOTIFY latinChanged)
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
public:
    explicit Text(QObject *parent = nullptr);

    QString text() const { return m_text; }
    int index() const { return m_index; }
    int line() const { return m_line; }
    // QColor(QRgb) ignores the alpha of the value, so QML always sees an opaque colour.
    QColor foregroundColor() const { return QColor(m_foreground); }
    QColor backgroundColor() const { return QColor(m_background); }
    // The stored values as given, alpha included, for C++ callers.
    QRgb foregroundRgb() const { return m_foreground; }
    QRgb backgroundRgb() const { return m_background; }
    bool bold() const { return m_bold; }
    bool underline() const { return m_underline; }
    bool blinking() const { return m_blinking; }
    bool faint() const { return m_faint; }
    bool italic() const { return m_italic; }
    bool strikeOut() const { return m_strikeOut; }
    bool wide() const { return m_wide; }
    bool latin() const { return m_latin; }
    bool visible() const { return m_visible; }

    // The only way to change a value; the QML properties have no WRITE.
    void setText(const QString &text);
    void setIndex(int index);
    void setLine(int line);
    // One call can emit both colour signals, one of them or none.
    void setColors(QRgb foreground, QRgb background);
    void setStyle(bool bold, bool underline, bool blinking);
    // Emits attributesChanged once when any of the three differs.
    void setAttributes(bool faint, bool italic, bool strikeOut);
    void setWide(bool wide);
    void setLatin(bool latin);
    void setVisible(bool visible);

signals:
    void textChanged();
    void indexChanged();
    void lineChanged();
    void foregroundColorChanged();
    void backgroundColorChanged();
    void boldChanged();
    void underlineChanged();
    void blinkingChanged();
    // Shared by faint, italic and strikeOut.
    void attributesChanged();
    void wideChanged();
    void latinChanged();
    void visibleChanged();

private:
    QString m_text;
    int m_index = 0;
    int m_line = 0;
    QRgb m_foreground = 0;
    QRgb m_background = 0;
    bool m_bold = false;
    bool m_underline = false;
    bool m_blinking = false;
    bool m_faint = false;
    bool m_italic = false;
    bool m_strikeOut = false;
    bool m_wide = false;
    // A new run reports latin true and visible false until the setters change them.
    bool m_latin = true;
    bool m_visible = false;
};
