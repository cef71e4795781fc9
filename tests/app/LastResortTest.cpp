// What ends the viewer when nothing caught an exception: one line of its own naming the
// cause, not the C++ runtime's. Running out of memory is a plain failure (status 1); anything
// else is a fault and aborts.

#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

#include "app/LastResort.h"

namespace apptest {
namespace {

// A thread whose function throws ends the process through the terminate handler.
[[noreturn]] void EndWith(const std::function<void()>& raise) {
  std::set_terminate(orvanth::EndOnUncaughtException);
  std::thread(raise).join();
  std::_Exit(99);
}

TEST(LastResort, AnUncaughtExceptionIsOneLineNamingItsCause) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(EndWith([] { throw std::bad_alloc(); }), ::testing::ExitedWithCode(1),
              "^moons-of-orvanth: not enough memory to run the viewer\n$");
  EXPECT_EXIT(EndWith([] { throw std::runtime_error("the scene has no planet"); }),
              ::testing::KilledBySignal(SIGABRT),
              "^moons-of-orvanth: ended by an unexpected error: the scene has no planet\n$");
  EXPECT_EXIT(EndWith([] { throw 42; }), ::testing::KilledBySignal(SIGABRT),
              "^moons-of-orvanth: ended by an unexpected error: an exception of unknown type\n$");
  EXPECT_EXIT(
      {
        std::set_terminate(orvanth::EndOnUncaughtException);
        std::terminate();
      },
      ::testing::KilledBySignal(SIGABRT),
      "^moons-of-orvanth: ended by an unexpected error: no exception was active\n$");
}

}  // namespace
}  // namespace apptest
