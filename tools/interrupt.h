// Ctrl-C and SIGTERM. The handler raises a flag; the loops that run for a
// while (stream, snap, sync) look at it between calls and leave through the
// normal path, so the stream is stopped and the camera closed. Whatever the
// tool is doing, it ends within a second of the signal: a call that does not
// return by then (a wait for the frame sync, a camera that hangs, a file that
// blocks) ends the program as the signal itself would, and so does a second
// signal.
#pragma once

namespace tarvex_tool {

void installInterruptHandler();
bool interrupted();

// For tests: raise or lower the flag as Ctrl-C would (without the deadline).
void requestInterrupt();
void clearInterrupt();

}  // namespace tarvex_tool
