#pragma once
// GL objects whose owners went at a moment the device's context need not be current (a mesh,
// a texture or a program freed between frames): their names wait here and are deleted
// together at the device's next chance, with its context current.

#include <span>
#include <vector>

#include "runtime3d/render/GLDevice.h"

namespace rt3d {

class TDeadGLObjects {
 public:
  // Deletes names of one kind of object (glDeleteBuffers, glDeleteTextures, ...).
  using TDelete = void (*)(TGLFunctions& gl, std::span<const unsigned> names);

  explicit TDeadGLObjects(TDelete remove) : FDelete(remove) {}

  // Name 0 is no object.
  void Add(unsigned name) {
    if (name) FNames.push_back(name);
  }
  void DeleteAll(TGLFunctions& gl) {
    if (FNames.empty()) return;
    FDelete(gl, FNames);
    FNames.clear();
  }

 private:
  TDelete FDelete;
  std::vector<unsigned> FNames;
};

}  // namespace rt3d
