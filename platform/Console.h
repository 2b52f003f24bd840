#pragma once

namespace lorvane::platform {
// Attaches the process to the console of the program that started it, so log output
// reaches that console. On Linux a process started from a terminal already writes
// there, so this does nothing and answers false.
bool attachParentConsole();
}
