/*
 * Ties the item's lifetime to one object: each new handle drops the previous connection, and that
 * object's destruction schedules the item's deletion.
 */
#include "terminal/ObjectDestructItem.h"

ObjectDestructItem::ObjectDestructItem(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void ObjectDestructItem::setObjectHandle(QObject *object)
{
    if (object == m_object)
        return;
    disconnect(m_connection);
    m_object = object;
    if (object)
        m_connection = connect(object, &QObject::destroyed, this, &QObject::deleteLater);
    emit objectHandleChanged();
}
