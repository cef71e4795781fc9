#pragma once
// The whole run of the viewer, from the first line of main() to the end of the event loop.

#include <functional>

#include "app/Environment.h"

class TMainWindow;

// Holds the animation scheduler until the window's first frame is on screen: then the opening
// glide and the spins start from where they stand, so the user sees all of the glide. Call
// it right after making the window, before the event loop runs.
void HoldUntilFirstFrame(TMainWindow& window);

// A session that logs out or a `kill` asks with SIGTERM, a terminal with SIGINT or SIGHUP:
// the viewer then ends as through its Exit command, with status 0 and its windows taken
// down in order. Called first in main(), so that a request during start-up is kept until
// the event loop runs (or ends the start-up early) rather than killing the process; a
// second request before the loop runs ends the process at once, by the signal.
void CatchTerminationSignals();
// Whether one of those signals has come.
bool EndRequested();

// Starts decoding the textures, makes the application and both windows, which it owns until
// the loop ends, shows the main window and runs the event loop; returns the exit code.
// `user` is the environment the user started the program with, for the programs it starts.
// `shown` runs right after the main window is shown (the program passes none; measuring
// tools use it to watch the window). Of the command line only the program's name reaches
// the toolkit; SIGTERM, SIGINT and SIGHUP (see CatchTerminationSignals) end the loop as the
// Exit command does.
int RunViewer(int argc, char** argv, const orvanth::TUserEnvironment& user,
              const std::function<void(TMainWindow&)>& shown = {});
