#include "app/Environment.h"

#include <cstdio>
#include <cstdlib>

namespace orvanth {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

namespace {

// Entries are separated by ';': "NAME" for an unset variable, "NAME=value" for a set one,
// with '%', ';' and control characters of the value written as "%XX".
constexpr char kSeparator = ';';

bool Escaped(unsigned char c) {
  return c == '%' || c == kSeparator || c < 0x20 || c == 0x7F;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> Unescaped(std::string_view text) {
  std::string value;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      value += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    value += char(high * 16 + low);
    i += 2;
  }
  return value;
}

bool ValidName(std::string_view name) {
  return !name.empty() && name.find_first_of("=%;") == std::string_view::npos;
}

}  // namespace

TUserEnvironment TUserEnvironment::Record(std::span<const char* const> names) {
  if (const char* carried = std::getenv(kCarrier)) {
    std::optional<TUserEnvironment> restarted = Decoded(carried);
    ::unsetenv(kCarrier);
    if (restarted) return *restarted;
    // Not the program's own record: what the environment says now is the best there is.
    std::fprintf(stderr, "moons-of-orvanth: ignoring %s, which is not a record of the program\n",
                 kCarrier);
  }
  std::vector<TVariable> variables;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    variables.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
  }
  return TUserEnvironment(std::move(variables));
}

std::string TUserEnvironment::Encoded() const {
  std::string text;
  for (const TVariable& variable : FVariables) {
    if (!text.empty()) text += kSeparator;
    text += variable.Name;
    if (!variable.Value) continue;
    text += '=';
    for (const char c : *variable.Value) {
      if (Escaped(static_cast<unsigned char>(c))) {
        char code[4];
        std::snprintf(code, sizeof code, "%%%02X", unsigned(static_cast<unsigned char>(c)));
        text += code;
      } else {
        text += c;
      }
    }
  }
  return text;
}

std::optional<TUserEnvironment> TUserEnvironment::Decoded(std::string_view text) {
  std::vector<TVariable> variables;
  while (!text.empty()) {
    const std::size_t end = text.find(kSeparator);
    const std::string_view entry = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::size_t equals = entry.find('=');
    const std::string_view name = entry.substr(0, equals);
    if (!ValidName(name)) return std::nullopt;
    std::optional<std::string> value;
    if (equals != std::string_view::npos) {
      value = Unescaped(entry.substr(equals + 1));
      if (!value) return std::nullopt;
    }
    variables.push_back({std::string(name), std::move(value)});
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
