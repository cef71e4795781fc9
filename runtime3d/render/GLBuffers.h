#pragma once
// The device's mesh buffers and indexed draws. Each vertex and index buffer is uploaded to a
// GL buffer once and again only when its generation changes; the record is keyed by the
// buffer, which tells the device when it goes (DeviceResource.h).

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "runtime3d/core/DeviceResource.h"
#include "runtime3d/render/GLDeadObjects.h"
#include "runtime3d/render/GLDevice.h"

namespace rt3d {

class TVertexBuffer;
class TIndexBuffer;

// Attribute locations every program reads (see ShaderProgram.h).
inline constexpr unsigned kPositionLocation = 0, kNormalLocation = 1, kTexCoordLocation = 2;

class TGLBuffers : private IResourceHolder {
 public:
  ~TGLBuffers();

  // Makes the vertex array the draws use; gl stays valid until Release().
  void Start(TGLFunctions& gl);
  // Frees every buffer and the vertex array (GL context current) and forgets the buffers.
  void Release();
  unsigned VertexArray() const { return FVertexArray; }
  // Frees the GL buffers of mesh buffers destroyed since (GL context current).
  void FlushDeletions();

  // Draws the triangles of indices over vertices with the current program. Draws nothing
  // when an index lies past the last vertex (GL would read outside the buffer).
  void DrawTriangles(const TVertexBuffer& vertices, const TIndexBuffer& indices);

  std::size_t Count() const { return FBuffers.size(); }
  std::uint64_t UploadCount() const { return FUploads; }
  // The GL buffer made of a mesh buffer; 0 when there is none.
  unsigned Handle(const TDeviceResource& buffer) const;

 private:
  struct TRecord {
    unsigned Buffer = 0;
    // The buffer's generation whose content it holds.
    std::uint64_t Generation = 0;
    // Largest index of an index buffer, checked once per upload; -1 until then.
    std::int64_t MaxIndex = -1;
  };

  void ResourceGone(TDeviceResource& resource) override;
  // Forgets every buffer without freeing its GL buffer.
  void ForgetAll();
  TRecord& Bind(const TDeviceResource& resource, const void* data, int size,
                std::uint64_t generation, unsigned target);

  TGLFunctions* FGL = nullptr;
  unsigned FVertexArray = 0;
  std::unordered_map<const TDeviceResource*, TRecord> FBuffers;
  static void DeleteBuffers(TGLFunctions& gl, std::span<const unsigned> names);
  TDeadGLObjects FDeadBuffers{&DeleteBuffers};
  std::uint64_t FUploads = 0;
};

}  // namespace rt3d
