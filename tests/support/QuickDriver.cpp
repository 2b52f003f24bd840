/*
 * Drives a QML window the way a user would: items are found by objectName among those actually
 * shown, clicked at their centre once enabled and no longer moving, and typed into key by key.
 * tabChain records where Tab or Backtab moves focus, and describe, accessibleName and
 * accessibleRole give readable facts for assertions.
 */
#include "tests/support/QuickDriver.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace testsupport {

namespace {
// An item counts as shown only if it and every ancestor are visible and not fully transparent;
// opacity 0 hides an item while isVisible stays true.
bool effectivelyVisible(QQuickItem *item)
{
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->isVisible() || i->opacity() <= 0.0)
            return false;
    }
    return true;
}

// Depth-first in childItems order: the first shown match wins, so of two visible items with one
// name the earlier one in the tree is used.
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

// Polls every 10 ms and answers true once the scene centre has not moved for 60 ms; false on
// timeout or when the item is deleted. An item sliding until 200 ms gives true at about 260 ms.
bool waitUntilSteady(QQuickItem *item, int timeoutMs)
{
    QPointer<QQuickItem> guard(item);
    // The guard is checked before each call, since the item may be destroyed while qWait runs the
    // event loop.
    auto centre = [&guard] { return guard->mapToScene(QPointF(guard->width() / 2, guard->height() / 2)); };
    if (!guard)
        return false;
    QPointF last = centre();
    QElapsedTimer total;
    total.start();
    QElapsedTimer still;
    still.start();
    while (total.elapsed() < timeoutMs) {
        QTest::qWait(10);
        if (!guard)
            return false;
        const QPointF now = centre();
        if (now != last) {
            last = now;
            still.restart();
        } else if (still.elapsed() >= 60) {
            return true;
        }
    }
    return false;
}

bool clickItem(QQuickWindow *window, const QString &objectName)
{
    QQuickItem *item = findItem(window, objectName);
    if (!item) {
        QTest::qWarn(qPrintable(QStringLiteral("no visible item named ") + objectName));
        return false;
    }
    // As a user would, wait for a control that is resting while an operation ends (a button
    // is disabled while an action runs): a click on it now would be lost.
    QPointer<QQuickItem> guard(item);
    // The wait's result is not checked: after 5000 ms the click goes ahead even if the item is
    // still disabled.
    QTest::qWaitFor([&guard] { return !guard || guard->isEnabled(); }, 5000);
    // Nor does a user click a control while it slides into place.
    if (!waitUntilSteady(item))
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

bool typeInto(QQuickWindow *window, const QString &objectName, const QString &text)
{
    QQuickItem *item = findItem(window, objectName);
    if (!item)
        return false;
    // Focus comes first so the key clicks sent to the window reach this item.
    item->forceActiveFocus();
    for (QChar c : text)
        QTest::keyClick(window, c.toLatin1());
    return true;
}

QList<QQuickItem *> tabChain(QQuickWindow *window, bool backwards, int limit)
{
    QList<QQuickItem *> chain;
    // Stops after limit steps, when no item has focus, or when focus returns to an item already
    // recorded, which means the chain has cycled.
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(window, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QQuickItem *focus = window->activeFocusItem();
        if (!focus || chain.contains(focus))
            break;
        chain << focus;
    }
    return chain;
}

QString describe(QQuickItem *item)
{
    if (!item)
        return QStringLiteral("(none)");
    // An objectName is preferred; otherwise the class name, plus up to 40 characters of a
    // non-empty text property.
    QString name = item->objectName();
    if (name.isEmpty()) {
        name = QString::fromLatin1(item->metaObject()->className());
        const QString text = item->property("text").toString();
        if (!text.isEmpty())
            name += QStringLiteral(" '") + text.left(40) + QLatin1Char('\'');
    }
    return name;
}

QString accessibleName(QQuickItem *item)
{
    // An item with no accessible interface gives an empty name here and NoRole below.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
    return face ? face->text(QAccessible::Name) : QString();
}

int accessibleRole(QQuickItem *item)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
    return face ? int(face->role()) : int(QAccessible::NoRole);
}

}
