#pragma once

namespace lorvane {
// Registers the "Term" QML module (native items and the terminal's QML documents).
void registerTerminalQmlTypes();
}
