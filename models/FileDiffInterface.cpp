/*
 * Out-of-line constructor and destructor of the abstract per-file diff interface.
 */
#include "models/FileDiffInterface.h"

FileDiffInterface::FileDiffInterface(QObject *parent)
    : QObject(parent)
{
}

FileDiffInterface::~FileDiffInterface() = default;
