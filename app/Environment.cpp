/*
 * Reads variables, with an unset one read as empty. It puts back the C library's tunables from the
 * launcher's carrier variable, and records chosen variables so that a child's environment can get
 * them back as the user had them.
 */
#include "app/Environment.h"

#include <cstdio>
#include <cstdlib>

#include "launcher/HugePages.h"

namespace orvanth {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void PutBackUserTunables() {
  const char* carried = std::getenv(kUserTunablesCarrier);
  if (!carried) return;
  // The outer optional is empty for a record the launcher did not write; the inner one is empty
  // when the user had no tunables, and they are then unset.
  const std::optional<std::optional<std::string>> user = UserTunables(carried);
  if (!user) {
    std::fprintf(stderr, "moons-of-orvanth: ignoring %s, which the launcher did not write\n",
                 kUserTunablesCarrier);
  } else if (*user) {
    ::setenv(kTunablesVariable, (*user)->c_str(), 1);
  } else {
    ::unsetenv(kTunablesVariable);
  }
  ::unsetenv(kUserTunablesCarrier);
}

TUserEnvironment TUserEnvironment::Record(std::span<const char* const> names) {
  std::vector<TVariable> variables;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    // An unset variable is kept as nullopt, not as an empty string, so Restored removes it instead
    // of setting it empty.
    variables.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
  }
  return TUserEnvironment(std::move(variables));
}

QProcessEnvironment TUserEnvironment::Restored(QProcessEnvironment environment) const {
  for (const TVariable& variable : FVariables) {
    const QString name = QString::fromLocal8Bit(variable.Name);
    if (variable.Value) {
      environment.insert(name, QString::fromLocal8Bit(*variable.Value));
    } else {
      environment.remove(name);
    }
  }
  return environment;
}

}  // namespace orvanth
