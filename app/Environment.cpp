#include "app/Environment.h"

#include <cstdlib>

namespace orvanth {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

TUserEnvironment TUserEnvironment::Record(std::span<const char* const> names) {
  std::vector<TVariable> variables;
  for (const char* name : names) {
    const char* value = std::getenv(name);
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
