#pragma once
// A reporter that keeps what it is told, for a test to look at: notices as they were given,
// failures as their messages.

#include <exception>
#include <string>
#include <vector>

#include "runtime3d/core/Reporter.h"

namespace rt3d::test {

class TRecordingReporter final : public IReporter {
 public:
  void Notice(const std::string& line) override { Notices.push_back(line); }
  void Failure(std::exception_ptr failure) override {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      Failures.emplace_back(e.what());
    } catch (...) {
      Failures.emplace_back("(not a standard exception)");
    }
  }

  std::vector<std::string> Notices;
  std::vector<std::string> Failures;
};

}  // namespace rt3d::test
