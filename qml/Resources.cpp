/*
 * Registers the embedded qml, font and image resources once.
 */
#include "qml/Resources.h"

#include <QtGlobal>
#include <QDir>

// Q_INIT_RESOURCE must be used outside any namespace, hence this global helper.
static void initResourcesOutsideNamespace()
{
    Q_INIT_RESOURCE(qml);
    Q_INIT_RESOURCE(fonts);
    Q_INIT_RESOURCE(images);
}

void lorvane::initResources()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    initResourcesOutsideNamespace();
}
