#pragma once
// What the viewer says when it cannot go on: out of memory, or an exception nothing caught.

namespace orvanth {

// The line printed when memory runs out, without its newline.
inline constexpr char kOutOfMemoryLine[] = "moons-of-orvanth: not enough memory to run the viewer";

// Prints kOutOfMemoryLine on standard error; safe where nothing can be allocated. Only the
// first thread to say the viewer ends says it: any other waits for that end.
void SayOutOfMemory();

// Installed as the process's terminate handler: one line naming the cause on standard
// error instead of the C++ runtime's. Out of memory ends the process with status 1, as at
// start-up; anything else is a fault and aborts, for a core dump to show where.
[[noreturn]] void EndOnUncaughtException();

}  // namespace orvanth
