#pragma once
// The program's environment: reading it, and the variables it changes for itself before the
// toolkit starts (the session bus, the display platform) kept as the user gave them, for the
// programs the viewer starts.

#include <QProcessEnvironment>

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orvanth {

// The value of an environment variable; empty when it is unset.
std::string Env(const char* name);

// Puts the C library's tunables back as the user gave them, when the launcher changed them
// for this program's start (they are read only then), and removes the launcher's record of
// them: the programs the viewer starts see neither. Call it first in main(), before any
// thread starts. A record the launcher did not write is named on standard error and dropped.
void PutBackUserTunables();

class TUserEnvironment {
 public:
  // Every variable the program may change in its own environment.
  static constexpr const char* kChangedByTheProgram[] = {"DBUS_SESSION_BUS_ADDRESS",
                                                         "QT_QPA_PLATFORM"};

  // One variable as the user had it: its value, or none when it was unset.
  struct TVariable {
    std::string Name;
    std::optional<std::string> Value;
    bool operator==(const TVariable&) const = default;
  };

  TUserEnvironment() = default;
  explicit TUserEnvironment(std::vector<TVariable> variables) : FVariables(std::move(variables)) {}

  // The variables named, as the environment has them now. Call it first in main(), before
  // anything changes the environment.
  static TUserEnvironment Record(std::span<const char* const> names = kChangedByTheProgram);

  // `environment` with each recorded variable put back as the user had it.
  QProcessEnvironment Restored(QProcessEnvironment environment) const;

  const std::vector<TVariable>& Variables() const { return FVariables; }
  bool operator==(const TUserEnvironment&) const = default;

 private:
  std::vector<TVariable> FVariables;
};

}  // namespace orvanth
