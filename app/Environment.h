#pragma once
// The program's environment: reading it, and the variables it changes for itself before the
// toolkit starts (the C library's tunables for the restart, the session bus, the display
// platform) kept as the user gave them, for the programs the viewer starts.

#include <QProcessEnvironment>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvanth {

// The value of an environment variable; empty when it is unset.
std::string Env(const char* name);

class TUserEnvironment {
 public:
  // Every variable the program may change in its own environment.
  static constexpr const char* kChangedByTheProgram[] = {
      "GLIBC_TUNABLES", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM"};
  // Carries the record to the program started again in the same process, which removes it.
  static constexpr const char* kCarrier = "ORVANTH_USER_ENVIRONMENT";

  // One variable as the user had it: its value, or none when it was unset.
  struct TVariable {
    std::string Name;
    std::optional<std::string> Value;
    bool operator==(const TVariable&) const = default;
  };

  TUserEnvironment() = default;
  explicit TUserEnvironment(std::vector<TVariable> variables) : FVariables(std::move(variables)) {}

  // The variables named, as the environment has them now; when the program was started
  // again by itself, the record it carried instead, and the carrier leaves the environment.
  // Call it first in main(), before anything changes the environment and before any thread
  // starts (it may change the environment itself).
  static TUserEnvironment Record(std::span<const char* const> names = kChangedByTheProgram);

  // The record as the carrier's value, and back; nothing for a value that is not one.
  std::string Encoded() const;
  static std::optional<TUserEnvironment> Decoded(std::string_view text);

  // `environment` with each recorded variable put back as the user had it.
  QProcessEnvironment Restored(QProcessEnvironment environment) const;

  const std::vector<TVariable>& Variables() const { return FVariables; }
  bool operator==(const TUserEnvironment&) const = default;

 private:
  std::vector<TVariable> FVariables;
};

}  // namespace orvanth
