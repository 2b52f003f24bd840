/*
 * Backs EmptyEnvironment: an empty map, handed out by reference, and one function-local static
 * instance.
 */
#include "git/GitEnvironment.h"

const QMap<QString, QString> &EmptyEnvironment::environment()
{
    return m_empty;
}

EmptyEnvironment::~EmptyEnvironment() = default;

EmptyEnvironment *EmptyEnvironment::instance()
{
    static EmptyEnvironment env;
    return &env;
}
