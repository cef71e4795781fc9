#include "app/LastResort.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace orvanth {

namespace {

// write(2), not stdio: the process may be out of memory, and other threads still running.
void Say(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, left);
    if (written <= 0) return;
    text += written;
    left -= std::size_t(written);
  }
}

// One line in one write, so that nothing another thread writes lands inside it.
void SayLine(const char* text, const char* more = "") {
  char line[1024];
  std::snprintf(line, sizeof line, "%s%s\n", text, more);
  Say(line);
}

// Threads can run out of memory together: the first to say why the viewer ends speaks for
// all, and the others wait for the end it brings.
std::atomic_flag gEndSaid = ATOMIC_FLAG_INIT;

void SayTheEndOnce(const char* text, const char* more = "") {
  if (gEndSaid.test_and_set()) {
    for (;;) ::pause();
  }
  SayLine(text, more);
}

}  // namespace

void SayOutOfMemory() {
  SayTheEndOnce(kOutOfMemoryLine);
}

void EndOnUncaughtException() {
  const char* cause = "no exception was active";
  if (const std::exception_ptr error = std::current_exception()) {
    try {
      std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
      SayOutOfMemory();
      std::_Exit(1);
    } catch (const std::exception& e) {
      cause = e.what();
    } catch (...) {
      cause = "an exception of unknown type";
    }
  }
  SayTheEndOnce("moons-of-orvanth: ended by an unexpected error: ", cause);
  std::abort();
}

}  // namespace orvanth
