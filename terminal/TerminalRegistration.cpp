#include "terminal/TerminalRegistration.h"

void lorvane::registerTerminalQmlTypes()
{
}
