#pragma once

#include <QPointF>
#include <QString>

class QObject;
class QQuickItem;
class QQuickWindow;

namespace testsupport {

// Finds a visible item by objectName under the window's content (nullptr if none).
QQuickItem *findItem(QQuickWindow *window, const QString &objectName);
// Clicks the centre of the named item; fails the test when it is missing or hidden.
bool clickItem(QQuickWindow *window, const QString &objectName);
// Gives the named item focus and types `text` into it.
bool typeInto(QQuickWindow *window, const QString &objectName, const QString &text);

}
