#pragma once

#include <QPointer>
#include <QQuickItem>

// An item that shows one model object and destroys itself when that object is destroyed.
class ObjectDestructItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QObject *objectHandle READ objectHandle WRITE setObjectHandle NOTIFY objectHandleChanged)
public:
    explicit ObjectDestructItem(QQuickItem *parent = nullptr);

    QObject *objectHandle() const { return m_object; }
    void setObjectHandle(QObject *object);

signals:
    void objectHandleChanged();

private:
    QPointer<QObject> m_object;
    QMetaObject::Connection m_connection;
};
