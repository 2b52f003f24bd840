#pragma once

#include <QList>
#include <QPointF>
#include <QString>

class QObject;
class QQuickItem;
class QQuickWindow;

namespace testsupport {

// Finds a visible item by objectName under the window's content (nullptr if none).
QQuickItem *findItem(QQuickWindow *window, const QString &objectName);
// Waits until the item stays in place (an animation that moves it has ended): its centre in
// the scene unchanged for 60 ms. False when it is deleted or still moves after `timeoutMs`.
bool waitUntilSteady(QQuickItem *item, int timeoutMs = 5000);
// Clicks the centre of the named item once it takes clicks (waits up to 5 s for a disabled one)
// and stays in place; fails the test when it is missing or hidden.
bool clickItem(QQuickWindow *window, const QString &objectName);
// Gives the named item focus and types `text` into it.
bool typeInto(QQuickWindow *window, const QString &objectName, const QString &text);

// The items the keyboard focus visits when Tab (or Shift+Tab with `backwards`) is pressed
// again and again from the current focus, until it comes back to an item it visited or
// `limit` presses are made. Real key presses, sent to the window.
QList<QQuickItem *> tabChain(QQuickWindow *window, bool backwards = false, int limit = 200);
// A readable name of an item for failure messages: objectName, else its type and text.
QString describe(QQuickItem *item);
// What a screen reader gets of the item: its accessible name and role (QAccessible::Role).
QString accessibleName(QQuickItem *item);
int accessibleRole(QQuickItem *item);

}
