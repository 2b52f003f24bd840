/*
 * Only stores the name and kind it is given; neither is checked.
 */
#include "models/Ref.h"

Ref::Ref(const QString &displayName, Type displayType)
    : m_displayName(displayName)
    , m_displayType(displayType)
{
}
