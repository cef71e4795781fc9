/*
 * Holds the shader registry and the string helpers that shader code shares. Register deduplicates
 * programs by a linear scan on name, kind and source. The free functions build the error text,
 * turn material variable names into uniform names, and insert the depth-remap define after
 * #version.
 */
#include "runtime3d/material/ShaderProgram.h"

namespace rt3d {

TShaderProgram::TShaderProgram(std::string name, TShaderKind kind, std::string source)
    : FName(std::move(name)), FKind(kind), FSource(std::move(source)) {}

TShaderProgram::~TShaderProgram() = default;

TShaderManager::TShaderManager() = default;
TShaderManager::~TShaderManager() = default;

TShaderProgram* TShaderManager::Register(std::string_view name, TShaderKind kind,
                                         std::string_view source) {
  // A program is reused only when all three values match. A difference in the source text alone
  // therefore registers a new program under the same name and kind.
  for (const auto& program : FPrograms) {
    if (program->Kind() == kind && program->Name() == name && program->Source() == source) {
      return program.get();
    }
  }
  FPrograms.push_back(
      std::make_unique<TShaderProgram>(std::string(name), kind, std::string(source)));
  return FPrograms.back().get();
}

std::string CannotFindShaderMessage(std::string_view programName) {
  return "Cannot find a suitable shader for '" + std::string(programName) + "'.";
}

std::string UniformName(std::string_view variable) {
  std::string result = "_";
  result.reserve(variable.size() + 4);
  for (char c : variable) {
    result += c;
    // The underscore goes after each dot, so the field part of a light slot variable gets its own
    // prefix as well as the whole name.
    if (c == '.') result += '_';
  }
  return result;
}

std::string WithDepthRemap(std::string_view source) {
  const std::string define = "#define " + std::string(kRemapDepthDefine) + "\n";
  // #version must stay the first line, so the define goes right after it.
  const std::size_t version = source.find("#version");
  // Without a #version line there is nothing to keep first, so the define leads the text.
  if (version == std::string_view::npos) return define + std::string(source);
  const std::size_t lineEnd = source.find('\n', version);
  // When #version is on the last line with no newline, a newline is added first so that the define
  // does not join that line.
  if (lineEnd == std::string_view::npos) return std::string(source) + "\n" + define;
  return std::string(source.substr(0, lineEnd + 1)) + define +
         std::string(source.substr(lineEnd + 1));
}

}  // namespace rt3d
