#include "tests/support/QuickDriver.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace testsupport {

namespace {
bool effectivelyVisible(QQuickItem *item)
{
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->isVisible() || i->opacity() <= 0.0)
            return false;
    }
    return true;
}

QQuickItem *search(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name && effectivelyVisible(item))
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = search(child, name))
            return found;
    }
    return nullptr;
}
}

QQuickItem *findItem(QQuickWindow *window, const QString &objectName)
{
    return window ? search(window->contentItem(), objectName) : nullptr;
}

bool clickItem(QQuickWindow *window, const QString &objectName)
{
    QQuickItem *item = findItem(window, objectName);
    if (!item) {
        QTest::qWarn(qPrintable(QStringLiteral("no visible item named ") + objectName));
        return false;
    }
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

bool typeInto(QQuickWindow *window, const QString &objectName, const QString &text)
{
    QQuickItem *item = findItem(window, objectName);
    if (!item)
        return false;
    item->forceActiveFocus();
    for (QChar c : text)
        QTest::keyClick(window, c.toLatin1());
    return true;
}

}
