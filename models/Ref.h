/*
 * A value type that names one label of a commit and its kind, readable from QML through its
 * properties.
 */
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// A label on a commit: a branch or a tag pointing at it.
class Ref
{
    Q_GADGET
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(Type displayType READ displayType CONSTANT)
public:
    enum Type { Unknown = 0, LocalBranch = 1, RemoteBranch = 2, Tag = 3 };
    Q_ENUM(Type)

    Ref() = default;
    Ref(const QString &displayName, Type displayType);

    QString displayName() const { return m_displayName; }
    Type displayType() const { return m_displayType; }

    // Two refs are equal only when both name and kind match, so a branch and a tag with the same
    // name differ.
    bool operator==(const Ref &other) const
    {
        return m_displayName == other.m_displayName && m_displayType == other.m_displayType;
    }

private:
    QString m_displayName;
    Type m_displayType = Unknown;
};

Q_DECLARE_METATYPE(Ref)
