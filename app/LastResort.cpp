#include "app/LastResort.h"

#include <unistd.h>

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

}  // namespace

void SayOutOfMemory() {
  Say(kOutOfMemoryLine);
  Say("\n");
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
  Say("moons-of-orvanth: ended by an unexpected error: ");
  Say(cause);
  Say("\n");
  std::abort();
}

}  // namespace orvanth
