/*
 * Stores mesh vertices as interleaved byte records and indices as packed 16- or 32-bit values, and
 * reads and writes elements with memcpy at computed byte addresses. A vertex buffer fixes each
 * channel's offset once, in the constructor, from the format bits in enum order, so an element
 * sits at index times vertex size plus channel offset. Every change bumps a per-buffer generation
 * counter. TMeshData sums the two counters for its own generation and compares the vertex counter
 * with the one its bounding box came from to decide when the cached box is stale.
 */
#include "runtime3d/mesh/MeshData.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "runtime3d/core/Exceptions.h"

namespace rt3d {

namespace {

// The table is indexed by the enum value, so its order has to follow the TVertexFormat declaration
// entry for entry.
const char* ChannelName(TVertexFormat channel) {
  static const char* const kNames[] = {"Vertex",    "Normal",    "Color0",    "Color1",
                                       "Color2",    "Color3",    "ColorF0",   "ColorF1",
                                       "ColorF2",   "ColorF3",   "TexCoord0", "TexCoord1",
                                       "TexCoord2", "TexCoord3", "BiNormal",  "Tangent"};
  return kNames[int(channel)];
}

}  // namespace

int VertexChannelSize(TVertexFormat channel) {
  // These sizes must match what ReadPoint, WritePoint and the TexCoord0 accessors copy into a
  // slot. For the default format they add up to 12+12+8+12+12 = 56 bytes.
  switch (channel) {
    case TVertexFormat::Vertex:
    case TVertexFormat::Normal:
    case TVertexFormat::BiNormal:
    case TVertexFormat::Tangent:
      return 12;
    case TVertexFormat::Color0:
    case TVertexFormat::Color1:
    case TVertexFormat::Color2:
    case TVertexFormat::Color3:
      return 4;
    case TVertexFormat::ColorF0:
    case TVertexFormat::ColorF1:
    case TVertexFormat::ColorF2:
    case TVertexFormat::ColorF3:
      return 16;
    case TVertexFormat::TexCoord0:
    case TVertexFormat::TexCoord1:
    case TVertexFormat::TexCoord2:
    case TVertexFormat::TexCoord3:
      return 8;
  }
  // Only a value outside the declared enumerators gets here.
  return 0;
}

// --- TVertexBuffer -------------------------------------------------------------------------

TVertexBuffer::TVertexBuffer(TVertexFormats format, int length) : FFormat(format) {
  // The position is always there, whatever the set says.
  FFormat |= VertexFormatBit(TVertexFormat::Vertex);
  // Offsets follow enum order. For the default format this gives Vertex 0, Normal 12, TexCoord0
  // 24, BiNormal 32, Tangent 44, and FVertexSize ends at 56.
  for (int c = 0; c < 16; ++c) {
    const auto channel = TVertexFormat(c);
    if (FFormat & VertexFormatBit(channel)) {
      FOffsets[c] = FVertexSize;
      FVertexSize += VertexChannelSize(channel);
    } else {
      FOffsets[c] = -1;
    }
  }
  // Runs after the loop so that FVertexSize is known when the data is sized.
  SetLength(length);
}

void TVertexBuffer::SetLength(int length) {
  if (length < 0) throw EArgumentOutOfRangeException();
  // Skips the generation bump when nothing would change. A new empty buffer therefore keeps
  // generation 0, which TMeshData reads as the empty box needing no computation.
  if (length == FLength && FData.size() == size_t(length) * size_t(FVertexSize)) return;
  // resize keeps the existing prefix and value-initialises any new std::byte elements to zero.
  FData.resize(size_t(length) * size_t(FVertexSize));
  FLength = length;
  ++FGeneration;
}

TVertexBuffer& TVertexBuffer::operator=(const TVertexBuffer& other) {
  if (&other == this) return *this;
  FFormat = other.FFormat;
  FVertexSize = other.FVertexSize;
  // The offsets are copied with the format, because the other buffer may have a different channel
  // layout.
  std::copy(std::begin(other.FOffsets), std::end(other.FOffsets), std::begin(FOffsets));
  FLength = other.FLength;
  FData = other.FData;
  // The counter is bumped rather than copied, so this buffer always reports a change, even when
  // the content is identical.
  ++FGeneration;
  return *this;
}

std::byte* TVertexBuffer::Element(TVertexFormat channel, int index) {
  // Forwards to the const overload so both share the same range and channel checks.
  return const_cast<std::byte*>(std::as_const(*this).Element(channel, index));
}

const std::byte* TVertexBuffer::Element(TVertexFormat channel, int index) const {
  // The index is checked before the channel, so a bad index raises EArgumentOutOfRangeException
  // even on a missing channel.
  if (index < 0 || index >= FLength) throw EArgumentOutOfRangeException();
  const int offset = FOffsets[int(channel)];
  if (offset < 0) {
    throw EInvalidArgument(std::string("The vertex format has no ") + ChannelName(channel) +
                           " channel");
  }
  // For example, the Normal of vertex 2 in the default format starts at 2*56+12 = 124.
  return FData.data() + size_t(index) * size_t(FVertexSize) + size_t(offset);
}

TPoint3D TVertexBuffer::ReadPoint(TVertexFormat channel, int index) const {
  TPoint3D p;
  // memcpy is used because an element may start at any byte offset, such as 12 or 44.
  std::memcpy(&p, Element(channel, index), sizeof p);
  return p;
}

void TVertexBuffer::WritePoint(TVertexFormat channel, int index, const TPoint3D& p) {
  std::memcpy(Element(channel, index), &p, sizeof p);
  // The bump is what makes the device upload again and the bounding box be recomputed.
  ++FGeneration;
}

TPointF TVertexBuffer::TexCoord0(int index) const {
  TPointF uv;
  std::memcpy(&uv, Element(TVertexFormat::TexCoord0, index), sizeof uv);
  return uv;
}

void TVertexBuffer::SetTexCoord0(int index, const TPointF& uv) {
  std::memcpy(Element(TVertexFormat::TexCoord0, index), &uv, sizeof uv);
  ++FGeneration;
}

// --- TIndexBuffer --------------------------------------------------------------------------

TIndexBuffer::TIndexBuffer(int length, TIndexFormat format) : FFormat(format) {
  SetLength(length);
}

void TIndexBuffer::SetLength(int length) {
  if (length < 0) throw EArgumentOutOfRangeException();
  // The same no-change shortcut as in the vertex buffer, so a new empty buffer stays at generation
  // 0.
  if (length == FLength && FData.size() == size_t(length) * size_t(IndexSize())) return;
  FData.resize(size_t(length) * size_t(IndexSize()));
  FLength = length;
  ++FGeneration;
}

TIndexBuffer& TIndexBuffer::operator=(const TIndexBuffer& other) {
  if (&other == this) return *this;
  FFormat = other.FFormat;
  FLength = other.FLength;
  FData = other.FData;
  ++FGeneration;
  return *this;
}

void TIndexBuffer::SetFormat(TIndexFormat format) {
  if (format == FFormat) return;
  // The values are read out before FFormat changes, because Index decodes by the current format.
  std::vector<std::uint32_t> values(static_cast<size_t>(FLength));
  for (int i = 0; i < FLength; ++i) values[size_t(i)] = Index(i);
  // The check runs before anything is modified, so a failure leaves both format and data as they
  // were.
  if (format == TIndexFormat::UInt16 &&
      std::any_of(values.begin(), values.end(), [](std::uint32_t v) { return v > 0xFFFF; })) {
    throw EArgumentOutOfRangeException();
  }
  FFormat = format;
  // The block is rebuilt because the stride changes. For example, 3 indices go from 12 bytes to 6
  // bytes when switching from UInt32 to UInt16.
  FData.assign(size_t(FLength) * size_t(IndexSize()), std::byte{0});
  for (int i = 0; i < FLength; ++i) SetIndex(i, values[size_t(i)]);
  ++FGeneration;
}

void TIndexBuffer::CheckIndex(int index) const {
  if (index < 0 || index >= FLength) throw EArgumentOutOfRangeException();
}

std::uint32_t TIndexBuffer::Index(int index) const {
  CheckIndex(index);
  // The stride is 2 or 4 bytes, so index 5 starts at byte 10 or byte 20.
  const std::byte* at = FData.data() + size_t(index) * size_t(IndexSize());
  if (FFormat == TIndexFormat::UInt16) {
    std::uint16_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
  }
  std::uint32_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

void TIndexBuffer::SetIndex(int index, std::uint32_t value) {
  CheckIndex(index);
  std::byte* at = FData.data() + size_t(index) * size_t(IndexSize());
  if (FFormat == TIndexFormat::UInt16) {
    // Cutting the value to 16 bits would silently draw the wrong vertex.
    if (value > 0xFFFF) throw EArgumentOutOfRangeException();
    const auto v = std::uint16_t(value);
    std::memcpy(at, &v, sizeof v);
  } else {
    std::memcpy(at, &value, sizeof value);
  }
  ++FGeneration;
}

// --- TMeshData -----------------------------------------------------------------------------

TMeshData::TMeshData() = default;

// Without this guard, self-assignment would still bump both generations and fire OnChanged.
void TMeshData::Assign(const TMeshData& source) {
  if (&source == this) return;
  // These go through the buffers' operator=, which bump their generations, so the cached box and
  // device copies are refreshed.
  FVertexBuffer = source.FVertexBuffer;
  FIndexBuffer = source.FIndexBuffer;
  if (OnChanged) OnChanged();
}

// The box is recomputed only when the vertex generation differs from the one it was built from.
// Left, Top and Near take the minima of x, y and z.
const TBoundingBox& TMeshData::GetBoundingBox() const {
  const std::uint64_t generation = FVertexBuffer.Generation();
  if (FBoundingBoxGeneration == generation) return FBoundingBox;
  TBoundingBox box;
  const int count = FVertexBuffer.Length();
  if (count > 0) {
    const TPoint3D first = FVertexBuffer.Vertex(0);
    // The box is seeded from the first vertex rather than zeros, so a mesh away from the origin
    // does not stretch to include it. For example, (1,2,3) and (4,0,5) give Left 1, Right 4, Top
    // 0, Bottom 2, Near 3, Far 5.
    box = {first.X, first.Y, first.Z, first.X, first.Y, first.Z};
    for (int i = 1; i < count; ++i) {
      const TPoint3D p = FVertexBuffer.Vertex(i);
      box.Left = std::min(box.Left, p.X);
      box.Right = std::max(box.Right, p.X);
      box.Top = std::min(box.Top, p.Y);
      box.Bottom = std::max(box.Bottom, p.Y);
      box.Near = std::min(box.Near, p.Z);
      box.Far = std::max(box.Far, p.Z);
    }
  }
  // Both cache fields are mutable, which lets this const getter update them.
  FBoundingBox = box;
  FBoundingBoxGeneration = generation;
  return FBoundingBox;
}

std::uint64_t TMeshData::Generation() const {
  // Both only ever grow, so their sum changes with either.
  return FVertexBuffer.Generation() + FIndexBuffer.Generation();
}

}  // namespace rt3d
