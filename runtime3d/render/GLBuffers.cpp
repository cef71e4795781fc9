#include "runtime3d/render/GLBuffers.h"

#include <algorithm>

#include <QOpenGLFunctions_3_3_Core>

#include "runtime3d/mesh/MeshData.h"

namespace rt3d {

TGLBuffers::~TGLBuffers() {
  // GL buffers go with the GL context; mesh buffers outlive devices and must not tell this
  // one when they go.
  ForgetAll();
}

void TGLBuffers::Start(TGLFunctions& gl) {
  FGL = &gl;
  FGL->glGenVertexArrays(1, &FVertexArray);
}

void TGLBuffers::Release() {
  if (!FGL) return;
  for (auto& [resource, record] : FBuffers) FDeadBuffers.Add(record.Buffer);
  ForgetAll();
  FlushDeletions();
  FGL->glDeleteVertexArrays(1, &FVertexArray);
  FVertexArray = 0;
  FGL = nullptr;
}

void TGLBuffers::ForgetAll() {
  for (auto& [resource, record] : FBuffers) resource->RemoveHolder(this);
  FBuffers.clear();
}

void TGLBuffers::ResourceGone(TDeviceResource& resource) {
  const auto found = FBuffers.find(&resource);
  if (found == FBuffers.end()) return;
  // A mesh may go while no GL context is current: its buffer is freed at the next chance.
  FDeadBuffers.Add(found->second.Buffer);
  FBuffers.erase(found);
}

void TGLBuffers::FlushDeletions() {
  if (FGL) FDeadBuffers.DeleteAll(*FGL);
}

unsigned TGLBuffers::Handle(const TDeviceResource& buffer) const {
  const auto found = FBuffers.find(&buffer);
  return found != FBuffers.end() ? found->second.Buffer : 0;
}

TGLBuffers::TRecord& TGLBuffers::Bind(const TDeviceResource& resource, const void* data, int size,
                                      std::uint64_t generation, unsigned target) {
  const auto [found, added] = FBuffers.try_emplace(&resource);
  TRecord& record = found->second;
  if (added) {
    resource.AddHolder(this);
    FGL->glGenBuffers(1, &record.Buffer);
  }
  FGL->glBindBuffer(target, record.Buffer);
  if (added || record.Generation != generation) {
    FGL->glBufferData(target, size, data, GL_STATIC_DRAW);
    record.Generation = generation;
    record.MaxIndex = -1;
    ++FUploads;
  }
  return record;
}

void TGLBuffers::DrawTriangles(const TVertexBuffer& vertices, const TIndexBuffer& indices) {
  TGLFunctions& gl = *FGL;
  gl.glBindVertexArray(FVertexArray);
  Bind(vertices, vertices.Buffer(), vertices.Size(), vertices.Generation(), GL_ARRAY_BUFFER);
  // Position, normal and TexCoord0 wherever the buffer's format puts them; a channel it
  // lacks reads as GL's constant attribute (0, 0, 0, 1).
  const struct {
    GLuint Location;
    TVertexFormat Channel;
    int Components;
  } attributes[] = {{kPositionLocation, TVertexFormat::Vertex, 3},
                    {kNormalLocation, TVertexFormat::Normal, 3},
                    {kTexCoordLocation, TVertexFormat::TexCoord0, 2}};
  for (const auto& attribute : attributes) {
    const int offset = vertices.Offset(attribute.Channel);
    if (offset < 0) {
      gl.glDisableVertexAttribArray(attribute.Location);
      continue;
    }
    gl.glEnableVertexAttribArray(attribute.Location);
    gl.glVertexAttribPointer(attribute.Location, attribute.Components, GL_FLOAT, GL_FALSE,
                             vertices.VertexSize(),
                             reinterpret_cast<const void*>(std::intptr_t(offset)));
  }
  TRecord& record = Bind(indices, indices.Buffer(), indices.Size(), indices.Generation(),
                         GL_ELEMENT_ARRAY_BUFFER);
  if (record.MaxIndex < 0) {
    std::uint32_t largest = 0;
    for (int i = 0; i < indices.Length(); ++i) largest = std::max(largest, indices.Index(i));
    record.MaxIndex = std::int64_t(largest);
  }
  // An index past the last vertex would make GL read outside the buffer: draw nothing.
  if (record.MaxIndex >= vertices.Length()) return;
  const GLenum type =
      indices.Format() == TIndexFormat::UInt16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
  gl.glDrawElements(GL_TRIANGLES, indices.Length() / 3 * 3, type, nullptr);
}

void TGLBuffers::DeleteBuffers(TGLFunctions& gl, std::span<const unsigned> names) {
  gl.glDeleteBuffers(GLsizei(names.size()), names.data());
}

}  // namespace rt3d
