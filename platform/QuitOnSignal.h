#pragma once

namespace lorvane::platform {
// Turns SIGTERM, SIGINT and SIGHUP into a normal quit of the event loop, so the
// remembered repository list and choices are written back when the session ends or the
// user presses Ctrl+C in the terminal that started the program.
void quitEventLoopOnTermination();
// True once such a signal has arrived. A quit asked for before the main event loop runs (while
// start-up still runs nested loops) is forgotten when that loop starts, so the caller checks this.
bool terminationRequested();
}
