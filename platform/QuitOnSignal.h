#pragma once

namespace lorvane::platform {
// Turns SIGTERM, SIGINT and SIGHUP into a normal quit of the event loop, so the
// remembered repository list and choices are written back when the session ends or the
// user presses Ctrl+C in the terminal that started the program.
void quitEventLoopOnTermination();
}
