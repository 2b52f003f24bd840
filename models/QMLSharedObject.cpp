/*
 * Wraps a shared QObject for QML with a kind tag. A null pointer makes the wrapper KindEmpty.
 * Copies share the held pointer but not the parent or placeholder, and object() never returns
 * null.
 */
#include "models/QMLSharedObject.h"

QMLSharedObject::QMLSharedObject(QObject *parent)
    : QObject(parent)
{
}

QMLSharedObject::QMLSharedObject(Kind kind, const QSharedPointer<QObject> &object, QObject *parent)
    : QObject(parent)
    , m_kind(object ? kind : KindEmpty)
    , m_held(object)
{
}

QMLSharedObject::QMLSharedObject(const QMLSharedObject &other)
    : QObject(nullptr)
    , m_kind(other.m_kind)
    , m_held(other.m_held)
{
}

QMLSharedObject &QMLSharedObject::operator=(const QMLSharedObject &other)
{
    m_kind = other.m_kind;
    m_held = other.m_held;
    return *this;
}

QMLSharedObject::~QMLSharedObject() = default;

QObject *QMLSharedObject::object() const
{
    if (valid())
        return m_held.data();
    // QML must never see a null object: hand out a placeholder of our own.
    if (!m_placeholder)
        const_cast<QMLSharedObject *>(this)->m_placeholder = new QObject(const_cast<QMLSharedObject *>(this));
    return m_placeholder;
}
