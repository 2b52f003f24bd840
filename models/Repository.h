#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class GitEnvironment;

// One repository of the chooser: its name, location, availability and status icon.
class Repository : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString statusIcon READ statusIcon NOTIFY statusIconChanged)
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(QString localURL READ localURLString CONSTANT)
    Q_PROPERTY(QString path READ path CONSTANT)
public:
    // Indexes into the icon tables.
    enum Icon {
        IconUndefined = 0,
        IconSpinner = 1,
        IconExclamationTriangle = 2,
        IconCheck = 3,
        IconExclamation = 4,
        IconEdit = 5,
        IconThumbsUp = 6,
    };
    Q_ENUM(Icon)

    explicit Repository(QObject *parent = nullptr);
    Repository(GitEnvironment *environment, const QByteArray &localUrl, QObject *parent = nullptr);

    static QString iconName(Icon icon);
    static QString iconGlyph(Icon icon);
    // The glyph of the last icon with that name; the "undefined" glyph when none matches.
    static QString glyphForName(const QString &name);

    QString name() const { return m_name; }
    QString statusIcon() const;
    // Whether the folder holds a git database, as last checked: opening the repository on
    // every read would make each repaint of the chooser open every repository.
    bool available() const;
    // False until available() has checked the folder once.
    bool availabilityKnown() const { return m_available >= 0; }
    // Checks again (a scan and a selection do), emitting availableChanged() on a change.
    void refreshAvailable();
    // Records an availability that the caller has just checked.
    void setAvailable(bool available);
    const QByteArray &localURL() const { return m_localUrl; }
    QString localURLString() const { return QString::fromUtf8(m_localUrl); }
    QString path() const;
    GitEnvironment *environment() const { return m_environment; }

    void setStatusIcon(Icon icon);
    // The raw icon text: empty until a scan set one.
    const QString &storedIcon() const { return m_statusIcon; }

signals:
    void statusIconChanged();
    void availableChanged();

private:
    GitEnvironment *m_environment = nullptr;
    QByteArray m_localUrl;
    QString m_name;
    QString m_statusIcon;
    mutable int m_available = -1; // -1: not checked yet
};
