/*
 * Compiles each vertex or pixel stage of a TShaderProgram once into a GL shader, keyed by the
 * program, and links each vertex/pixel pair once into a GL program whose active uniforms are
 * recorded by name with location and type. Use() finds or links the pair and makes it current;
 * UniformLocation and SetVariable then read the current pair's uniform table. The class registers
 * as holder of every program it compiles, so ResourceGone drops that stage and every pair linked
 * with it, putting their names into the dead lists. FlushDeletions frees those, programs before
 * shaders, and only while a device is started. A stage or pair that fails is remembered, so its
 * exception is thrown once.
 */
#include "runtime3d/render/GLPrograms.h"

#include <algorithm>
#include <cstring>

#include <QOpenGLFunctions_3_3_Core>

#include "runtime3d/core/Exceptions.h"
#include "runtime3d/material/ShaderProgram.h"
#include "runtime3d/render/GLBuffers.h"

namespace rt3d {

namespace {

// Reads the info log of a shader (program false) or a program (true). The buffer has at least one
// byte so data() is writable when GL reports length 0. The string is then cut at the first NUL,
// since the length counts the terminator, and trailing newlines and spaces go: "error\n" plus NUL
// becomes "error".
std::string ShaderLog(TGLFunctions& gl, GLuint object, bool program) {
  GLint length = 0;
  if (program) {
    gl.glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  } else {
    gl.glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  }
  std::string log(std::max(length, 1), '\0');
  if (program) {
    gl.glGetProgramInfoLog(object, length, nullptr, log.data());
  } else {
    gl.glGetShaderInfoLog(object, length, nullptr, log.data());
  }
  log.resize(std::strlen(log.c_str()));
  while (!log.empty() && (log.back() == '\n' || log.back() == ' ')) log.pop_back();
  return log;
}

}  // namespace

// Only forgets: no GL call is made here, so Release must come first for the objects to be freed.
TGLPrograms::~TGLPrograms() {
  ForgetAll();
}

// Order matters: shaders and pairs go to the dead lists, FlushDeletions frees them while FGL is
// still set, and clearing FGL afterwards makes a second Release do nothing.
void TGLPrograms::Release() {
  if (!FGL) return;
  DropShaders();
  DropLinked(nullptr);
  FlushDeletions();
  FGL = nullptr;
}

void TGLPrograms::ForgetAll() {
  // Programs outlive devices: they no longer tell this one when they go.
  for (auto& [program, shader] : FShaders) program->RemoveHolder(this);
  FShaders.clear();
  FLinked.clear();
  // FLinked was just cleared, so FCurrent would otherwise point at a destroyed record.
  FCurrent = nullptr;
}

void TGLPrograms::SetRemapDepth(bool value) {
  if (FRemapDepth == value) return;
  FRemapDepth = value;
  // Vertex programs are compiled for one depth convention: compile them again.
  if (!FGL) return;
  // Every pair is dropped before every stage, pixel stages included, and FCurrent is cleared, so
  // the next Use compiles, links and binds afresh.
  DropLinked(nullptr);
  DropShaders();
  FlushDeletions();
}

// Also stops being holder of each program; a later Compile registers again because try_emplace
// then adds a new record.
void TGLPrograms::DropShaders() {
  for (auto& [program, shader] : FShaders) {
    FDeadShaders.Add(shader.Handle);
    program->RemoveHolder(this);
  }
  FShaders.clear();
}

void TGLPrograms::ResourceGone(TDeviceResource& resource) {
  const auto found = FShaders.find(&resource);
  if (found == FShaders.end()) return;
  // A program may go before the device: its objects are freed at the next chance.
  FDeadShaders.Add(found->second.Handle);
  FShaders.erase(found);
  // Every pair made with this stage goes too, since its record points at the program that went.
  DropLinked(&resource);
}

unsigned TGLPrograms::ShaderHandle(const TShaderProgram& program) const {
  const auto found = FShaders.find(&program);
  return found != FShaders.end() ? found->second.Handle : 0;
}

void TGLPrograms::DropLinked(const TDeviceResource* shader) {
  std::erase_if(FLinked, [&](const std::unique_ptr<TLinkedProgram>& linked) {
    // With a stage given, only pairs using it as vertex or pixel stage match; null matches every
    // pair.
    if (shader && linked->Vertex != shader && linked->Pixel != shader) return false;
    if (FCurrent == linked.get()) FCurrent = nullptr;
    // A pair whose link failed has Program 0, which TDeadGLObjects::Add skips.
    FDeadPrograms.Add(linked->Program);
    return true;
  });
}

void TGLPrograms::FlushDeletions() {
  if (!FGL) return;
  // Programs first: a shader still attached to one is only flagged for deletion.
  FDeadPrograms.DeleteAll(*FGL);
  FDeadShaders.DeleteAll(*FGL);
}

unsigned TGLPrograms::Compile(TShaderProgram& program) {
  // The first call adds a blank record, and only then does this become the program's holder, so
  // ResourceGone hears of its end.
  const auto [found, added] = FShaders.try_emplace(&program);
  TShader& shader = found->second;
  if (added) program.AddHolder(this);
  if (shader.Handle) return shader.Handle;
  // A stage that failed before answers 0 without throwing again.
  if (shader.Failed) return 0;
  // Reported once; later frames skip the draws that need this program.
  shader.Failed = true;
  // Missing source is a failure too: Failed is already set, so this throws only once.
  if (program.Source().empty()) throw ECannotFindShader(CannotFindShaderMessage(program.Name()));
  TGLFunctions& gl = *FGL;
  const bool vertex = program.Kind() == TShaderKind::Vertex;
  const std::string source =
      vertex && FRemapDepth ? WithDepthRemap(program.Source()) : program.Source();
  const GLuint object = gl.glCreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  const char* text = source.c_str();
  gl.glShaderSource(object, 1, &text, nullptr);
  gl.glCompileShader(object);
  GLint ok = GL_FALSE;
  gl.glGetShaderiv(object, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    const std::string log = ShaderLog(gl, object, false);
    // The object goes at once, so a failed stage keeps Handle 0 with Failed true.
    gl.glDeleteShader(object);
    throw EContext3DException("Cannot compile shader '" + program.Name() + "': " + log);
  }
  // Success clears the Failed mark set above.
  shader = {object, false};
  return object;
}

TGLPrograms::TLinkedProgram* TGLPrograms::Link(TShaderProgram& vertex, TShaderProgram& pixel) {
  // Linear search over the pairs already made, failed links included.
  for (auto& linked : FLinked) {
    if (linked->Vertex == &vertex && linked->Pixel == &pixel) return linked.get();
  }
  const GLuint vs = Compile(vertex);
  const GLuint fs = Compile(pixel);
  // A stage that failed earlier gives 0 without throwing; the pair then answers null and no record
  // is kept.
  if (!vs || !fs) return nullptr;
  TGLFunctions& gl = *FGL;
  auto linked = std::make_unique<TLinkedProgram>();
  linked->Vertex = &vertex;
  linked->Pixel = &pixel;
  const GLuint program = gl.glCreateProgram();
  gl.glAttachShader(program, vs);
  gl.glAttachShader(program, fs);
  // Attribute and output locations take effect at the next link, so they are bound before
  // glLinkProgram; every program thus shares the same vertex attribute slots.
  gl.glBindAttribLocation(program, kPositionLocation, "a_Position");
  gl.glBindAttribLocation(program, kNormalLocation, "a_Normal");
  gl.glBindAttribLocation(program, kTexCoordLocation, "a_TexCoord0");
  gl.glBindFragDataLocation(program, 0, "o_Color");
  gl.glLinkProgram(program);
  // Detached once linked: the program keeps its code, and a later glDeleteShader then frees the
  // shader at once rather than leaving it flagged.
  gl.glDetachShader(program, vs);
  gl.glDetachShader(program, fs);
  GLint ok = GL_FALSE;
  gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    const std::string log = ShaderLog(gl, program, true);
    gl.glDeleteProgram(program);
    // Remember the failure so the pair is not linked (and reported) again every frame.
    FLinked.push_back(std::move(linked));
    throw EContext3DException("Cannot link shaders '" + vertex.Name() + "' and '" + pixel.Name() +
                              "': " + log);
  }
  linked->Program = program;
  // The types of the active uniforms decide how a four-float value is handed over.
  GLint count = 0, maxLength = 0;
  gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
  // Sized for the longest name, at least one byte.
  std::vector<char> name(std::size_t(std::max(maxLength, 1)));
  for (GLint i = 0; i < count; ++i) {
    GLint size = 0;
    GLenum type = 0;
    GLsizei length = 0;
    gl.glGetActiveUniform(program, GLuint(i), GLsizei(name.size()), &length, &size, &type,
                          name.data());
    // length excludes the terminating NUL.
    std::string uniform(name.data(), std::size_t(length));
    const GLint location = gl.glGetUniformLocation(program, uniform.c_str());
    // Arrays of plain values are listed as "x[0]"; answer to "x" as well.
    if (uniform.size() > 3 && uniform.ends_with("[0]")) {
      // "lights[0]" is stored both under "lights" and under "lights[0]", with the same location
      // and type; the size check keeps the shortened name non-empty.
      linked->Uniforms[uniform.substr(0, uniform.size() - 3)] = {location, type};
    }
    linked->Uniforms[std::move(uniform)] = {location, type};
  }
  FLinked.push_back(std::move(linked));
  return FLinked.back().get();
}

bool TGLPrograms::Use(TShaderProgram& vertex, TShaderProgram& pixel) {
  if (!FGL) return false;
  // Set before Link, which may throw: Ready() then stays false and the draws are skipped until a
  // pair is made.
  FFailed = true;
  TLinkedProgram* linked = Link(vertex, pixel);
  // Null for a stage that failed, Program 0 for a pair whose link failed.
  if (!linked || !linked->Program) return false;
  FFailed = false;
  // The same pair asked for again needs no glUseProgram.
  if (FCurrent == linked) return true;
  FCurrent = linked;
  FGL->glUseProgram(linked->Program);
  return true;
}

const TGLPrograms::TUniform* TGLPrograms::FindUniform(std::string_view variable) const {
  if (!FGL || !Ready()) return nullptr;
  const auto it = FCurrent->Uniforms.find(UniformName(variable));
  // A variable the program does not use (or the compiler dropped) is ignored.
  if (it == FCurrent->Uniforms.end() || it->second.Location < 0) return nullptr;
  return &it->second;
}

int TGLPrograms::UniformLocation(std::string_view variable) const {
  const TUniform* uniform = FindUniform(variable);
  return uniform ? uniform->Location : -1;
}

void TGLPrograms::SetVariable(std::string_view name, const TVector3D& value) {
  const TUniform* uniform = FindUniform(name);
  if (!uniform) return;
  TGLFunctions& gl = *FGL;
  // The uniform's declared type picks the call: a float takes X only, a vec2 X and Y, and so on;
  // int and bool get X truncated toward zero (2.7 -> 2); any other type is left unset.
  switch (uniform->Type) {
    case GL_FLOAT:
      gl.glUniform1f(uniform->Location, value.X);
      break;
    case GL_FLOAT_VEC2:
      gl.glUniform2f(uniform->Location, value.X, value.Y);
      break;
    case GL_FLOAT_VEC3:
      gl.glUniform3f(uniform->Location, value.X, value.Y, value.Z);
      break;
    case GL_FLOAT_VEC4:
      gl.glUniform4f(uniform->Location, value.X, value.Y, value.Z, value.W);
      break;
    case GL_INT:
    case GL_BOOL:
      gl.glUniform1i(uniform->Location, int(value.X));
      break;
    default:
      break;
  }
}

void TGLPrograms::SetVariable(std::string_view name, const TMatrix3D& value) {
  const TUniform* uniform = FindUniform(name);
  if (!uniform || uniform->Type != GL_FLOAT_MAT4) return;
  // Stored row by row and read by GL column by column: the program holds the transpose and
  // computes our p x M as `M * p`.
  FGL->glUniformMatrix4fv(uniform->Location, 1, GL_FALSE, &value.m[0][0]);
}

// GL deletes shaders and programs one name per call, unlike textures.
void TGLPrograms::DeleteShaders(TGLFunctions& gl, std::span<const unsigned> names) {
  for (unsigned shader : names) gl.glDeleteShader(shader);
}

void TGLPrograms::DeletePrograms(TGLFunctions& gl, std::span<const unsigned> names) {
  for (unsigned program : names) gl.glDeleteProgram(program);
}

}  // namespace rt3d
