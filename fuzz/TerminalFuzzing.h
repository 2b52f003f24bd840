#pragma once

// Start-up shared by the terminal fuzz targets: a Qt application object (the screen model is
// made of QObjects) and the terminal's logging switched off. Included by exactly one source
// file of each target.
#include <QCoreApplication>
#include <QLoggingCategory>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("term.*=false\ndefault.debug=false"));
    return 0;
}
