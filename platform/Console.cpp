/*
 * Linux form of attachParentConsole: there is nothing to attach to.
 */
#include "platform/Console.h"

bool lorvane::platform::attachParentConsole()
{
    return false;
}
