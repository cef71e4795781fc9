/*
 * Puts TTexture images on the device as GL textures, keeping a record per texture with its handle,
 * the generation uploaded and whether it shows a preview or the full image. DeviceTexture, reached
 * through Bind, uploads when a texture's generation changes: the preview while the pixels are
 * still being decoded, else the whole image; a texture missing or refused samples a 1x1 white
 * texture. UploadBand then lifts previews used in the current frame to full images, a band per
 * call, into a separate rising texture (FRising) that takes the preview's place in the record only
 * when complete. The streamer is holder of each texture, and the handles of textures that went are
 * freed by FlushDeletions while a device is started.
 */
#include "runtime3d/render/GLTextureStreamer.h"

#include <QOpenGLFunctions_3_3_Core>

#include "runtime3d/material/ImageDecoding.h"
#include "runtime3d/material/Texture.h"

namespace rt3d {

namespace {

// GL may hold several error flags; draining them all lets Allocate and UploadWhole see only their
// own errors.
void ClearErrors(TGLFunctions& gl) {
  while (gl.glGetError() != GL_NO_ERROR) {
  }
}

}  // namespace

// Only forgets: no GL call here, so Release must come first for the textures to be freed.
TGLTextureStreamer::~TGLTextureStreamer() {
  ForgetAll();
}

// --- Lifetime ----------------------------------------------------------------------------------

void TGLTextureStreamer::Start(TGLFunctions& gl) {
  FGL = &gl;
  // FMaxSize is the driver's limit on a side; MaxSize() may lower it further.
  FGL->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &FMaxSize);
  FGL->glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &FUnits);
  // A driver reporting 192 units gives 16; UnbindSamplers resets this many.
  FUnits = std::clamp(FUnits, 1, 16);

  // One bilinear, clamp-to-edge sampler serves every texture unit.
  FGL->glGenSamplers(1, &FSampler);
  FGL->glSamplerParameteri(FSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  FGL->glSamplerParameteri(FSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  FGL->glSamplerParameteri(FSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  FGL->glSamplerParameteri(FSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  FGL->glSamplerParameteri(FSampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  FGL->glSamplerParameterf(FSampler, GL_TEXTURE_LOD_BIAS, 0);
  FGL->glSamplerParameteri(FSampler, GL_TEXTURE_COMPARE_MODE, GL_NONE);

  // Sampled in place of any texture the device cannot make.
  const std::uint32_t white = 0xFFFFFFFF;
  FGL->glGenTextures(1, &FWhiteTexture);
  FGL->glBindTexture(GL_TEXTURE_2D, FWhiteTexture);
  // A single level, so the texture is complete without mipmaps.
  FGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  FGL->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
  FGL->glBindTexture(GL_TEXTURE_2D, 0);
}

void TGLTextureStreamer::Release() {
  if (!FGL) return;
  for (auto& [texture, record] : FTextures) {
    // Handles go to the dead list before ForgetAll clears the records; an empty FRising adds 0,
    // which Add skips.
    FDeadTextures.Add(record.Handle);
  }
  FDeadTextures.Add(FRising.Handle);
  ForgetAll();
  FlushDeletions();
  // The sampler and white texture belong to the device itself and are deleted directly.
  FGL->glDeleteSamplers(1, &FSampler);
  FGL->glDeleteTextures(1, &FWhiteTexture);
  FSampler = FWhiteTexture = 0;
  FGL = nullptr;
}

void TGLTextureStreamer::ForgetAll() {
  // Textures outlive devices: they no longer tell this one when they go.
  for (auto& [texture, record] : FTextures) texture->RemoveHolder(this);
  FTextures.clear();
  FRising = {};
}

void TGLTextureStreamer::ResourceGone(TDeviceResource& resource) {
  const auto found = FTextures.find(&resource);
  if (found == FTextures.end()) return;
  // The rising texture belongs to this record: it goes as well, else FRising.Record would point
  // into an erased entry.
  if (FRising.Record == &found->second) {
    FDeadTextures.Add(FRising.Handle);
    FRising = {};
  }
  FDeadTextures.Add(found->second.Handle);
  FTextures.erase(found);
}

TTextureOnDevice TGLTextureStreamer::OnDevice(const TTexture& texture) const {
  const auto found = FTextures.find(&texture);
  return found != FTextures.end() ? TTextureOnDevice(found->second) : TTextureOnDevice();
}

void TGLTextureStreamer::FlushDeletions() {
  if (FGL) FDeadTextures.DeleteAll(*FGL);
}

int TGLTextureStreamer::MaxSize() const {
  // FSizeLimit only lowers the driver's limit: with FMaxSize 16384, a limit of 4096 gives 4096,
  // while 0 or 32768 gives 16384.
  return FSizeLimit > 0 && FSizeLimit < FMaxSize ? FSizeLimit : FMaxSize;
}

// --- Binding -----------------------------------------------------------------------------------

void TGLTextureStreamer::Bind(TTexture* texture, int unit) {
  TGLFunctions& gl = *FGL;
  // Made (or taken further) first: that binds on unit 0 along the way.
  const GLuint handle = DeviceTexture(texture);
  // unit counts from 0, added to GL_TEXTURE0.
  gl.glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  gl.glBindTexture(GL_TEXTURE_2D, handle);
  // On this unit the shared sampler overrides the texture's own filtering and wrapping.
  gl.glBindSampler(GLuint(unit), FSampler);
}

void TGLTextureStreamer::UnbindSamplers() {
  for (int unit = 0; unit < FUnits; ++unit) FGL->glBindSampler(GLuint(unit), 0);
  // Leaves unit 0 active, the one Allocate and UploadRows bind on.
  FGL->glActiveTexture(GL_TEXTURE0);
}

TGLTextureStreamer::TRecord& TGLTextureStreamer::Register(TTexture& texture) {
  const auto [found, added] = FTextures.try_emplace(&texture);
  if (added) {
    found->second.Texture = &texture;
    // Becomes holder only when the record is new, once per texture.
    texture.AddHolder(this);
  }
  return found->second;
}

unsigned TGLTextureStreamer::DeviceTexture(TTexture* texture) {
  // A missing or empty texture gets no record.
  if (!texture || texture->IsEmpty()) return FWhiteTexture;
  TRecord& record = Register(*texture);
  // NextToRise and InProgress look only at records used in the current frame.
  record.LastUsedFrame = FFrame;
  // A changed generation, as after a new image, starts the upload over.
  if (record.Generation != texture->Generation()) StartTexture(record);
  return record.Handle && !record.Failed ? record.Handle : FWhiteTexture;
}

void TGLTextureStreamer::StartTexture(TRecord& record) {
  TTexture& texture = *record.Texture;
  record.Generation = texture.Generation();
  // A full image rising for the old generation is deleted.
  DropRising(&record);
  record.KeepsPreview = false;
  record.Preview = false;
  // Assumed failed until an upload succeeds.
  record.Failed = true;
  auto showPreview = [&] {
    const QImage preview = FitForDevice(texture.TakePreview());
    // The preview goes into the record's own handle, kept from the earlier generation or made by
    // Allocate.
    record.Preview = !preview.isNull() && UploadWhole(record.Handle, preview);
    record.Failed = !record.Preview;
    return record.Preview;
  };
  // While the pixels are being decoded, the preview shows: nothing waits for them.
  if (texture.HasPreview() && !texture.PixelsReady() && showPreview()) return;
  const QImage pixels = texture.Pixels();
  // Once on the device (or refused by it), the decoded copy goes: nothing keeps it in vain.
  texture.ReleasePixels();
  // Pixels whose size differs from the texture's stated one are not uploaded: a 512x512 texture
  // given 256x256 pixels fails here.
  const bool whole =
      !pixels.isNull() && pixels.width() == texture.Width() && pixels.height() == texture.Height();
  record.Failed = !whole || !UploadWhole(record.Handle, FitForDevice(pixels));
  // Pixels that cannot be had: a small picture of the image is better than none.
  if (record.Failed && texture.HasPreview()) record.KeepsPreview = showPreview();
}

// --- Full images, band by band -----------------------------------------------------------------

const TGLTextureStreamer::TRecord* TGLTextureStreamer::NextToRise() const {
  const TRecord* next = nullptr;
  for (const auto& [key, record] : FTextures) {
    // Only previews that may still rise and were used in the current frame compete.
    if (!record.Preview || record.KeepsPreview || record.LastUsedFrame != FFrame) continue;
    const auto area = [](const TRecord* r) {
      return qint64(r->Texture->Width()) * r->Texture->Height();
    };
    // Largest area first, 4096x4096 before 1024x2048; qint64 keeps the product from overflowing
    // int, and ties keep the first in map order.
    if (!next || area(&record) > area(next)) next = &record;
  }
  return next;
}

bool TGLTextureStreamer::StartRising() {
  const TRecord* next = NextToRise();
  if (!next) return false;
  // Found again in the map for a writable record; next->Texture is its key.
  TRecord* record = &FTextures.find(next->Texture)->second;
  TTexture& texture = *record->Texture;
  const QSize size(texture.Width(), texture.Height());
  // Bands go up as they come when the device takes the image as it is; an image it must
  // scale down needs to be whole first.
  if (FitIntoSize(size, MaxSize()) == size) {
    if (std::unique_ptr<IPixelBands> bands = texture.OpenBands()) {
      FRising = {record, std::move(bands), QImage(), 0, 0};
      return AllocateRising(size);
    }
  }
  // No bands and no decoded pixels yet: a later call tries again and the preview stays.
  if (!texture.PixelsReady()) return false;
  const QImage pixels = texture.Pixels();
  texture.ReleasePixels();
  // Pixels missing or of another size end the rising for good.
  record->KeepsPreview = pixels.isNull() || pixels.size() != size;
  if (record->KeepsPreview) return false;
  FRising = {record, nullptr, FitForDevice(pixels), 0, 0};
  // Allocated at the fitted size, which may be smaller than the texture's.
  return AllocateRising(FRising.Pixels.size());
}

bool TGLTextureStreamer::AllocateRising(QSize size) {
  // A rising texture the device cannot allocate leaves the preview in place for good.
  if (Allocate(FRising.Handle, size)) return true;
  KeepPreview();
  return false;
}

void TGLTextureStreamer::KeepPreview() {
  TRecord& record = *FRising.Record;
  // Deletes only the rising texture; the record keeps its preview handle.
  DropRising(&record);
  record.KeepsPreview = true;
}

bool TGLTextureStreamer::BandReady() const {
  if (FRising.Record) {
    // A whole decoded image is always ready; bands are ready when one waits or they have ended,
    // which lets UploadNextBand finish or fall back.
    return !FRising.Bands || FRising.Bands->NextReady() || FRising.Bands->AtEnd();
  }
  const TRecord* next = NextToRise();
  // With nothing rising, ready when the next candidate could start.
  return next && (next->Texture->HasBands() || next->Texture->PixelsReady());
}

bool TGLTextureStreamer::UploadBand() {
  // At most one band per call; true only when the texture is complete and its handle swapped in.
  if (!FGL || (!FRising.Record && !StartRising())) return false;
  if (!UploadNextBand()) return false;
  CompleteRising();
  return true;
}

bool TGLTextureStreamer::UploadNextBand() {
  TTexture& texture = *FRising.Record->Texture;
  if (!FRising.Bands) {
    const QImage& pixels = FRising.Pixels;
    // At least one row and at most those left: with FBandBytes 4194304 and 16384 bytes a line, 256
    // rows go up per call.
    const int rows = int(std::clamp<qsizetype>(FBandBytes / pixels.bytesPerLine(), 1,
                                               pixels.height() - FRising.NextRow));
    UploadRows(FRising.Handle, pixels, FRising.NextRow, rows);
    FRising.NextRow += rows;
    return FRising.NextRow == pixels.height();
  }
  IPixelBands& bands = *FRising.Bands;
  if (!bands.AtEnd()) {
    const QImage band = bands.TakeNext();
    // No band yet: a later call tries again.
    if (band.isNull()) return false;
    // A band must continue the rows so far at full width in the format UploadRows copies as is;
    // otherwise NextRow becomes -1, and since NextRow >= 0 then fails, no later band goes up.
    const bool fits = FRising.NextRow >= 0 && band.width() == texture.Width() &&
                      band.height() <= texture.Height() - FRising.NextRow &&
                      band.format() == QImage::Format_ARGB32_Premultiplied;
    if (fits) UploadRows(FRising.Handle, band, 0, band.height(), FRising.NextRow);
    FRising.NextRow = fits ? FRising.NextRow + band.height() : -1;
    // More bands to come.
    if (!bands.AtEnd()) return false;
  }
  // Done only when the bands report no damage and every row arrived.
  if (bands.Intact() && FRising.NextRow == texture.Height()) return true;
  // Damaged on the way: the whole image, decoded another way, goes up at once.
  const QImage pixels = texture.Pixels();
  texture.ReleasePixels();
  if (pixels.size() == QSize(texture.Width(), texture.Height()) &&
      UploadWhole(FRising.Handle, FitForDevice(pixels))) {
    return true;
  }
  KeepPreview();
  return false;
}

void TGLTextureStreamer::CompleteRising() {
  TRecord& record = *FRising.Record;
  // The preview's texture is deleted now and the full image takes its place; std::exchange leaves
  // FRising without the handle.
  FGL->glDeleteTextures(1, &record.Handle);
  record.Handle = std::exchange(FRising.Handle, 0u);
  record.Preview = false;
  FRising = {};
}

void TGLTextureStreamer::DropRising(const TRecord* record) {
  // Null drops whatever is rising; a record given drops only its own.
  if (!FRising.Record || (record && FRising.Record != record)) return;
  if (FRising.Handle) FGL->glDeleteTextures(1, &FRising.Handle);
  FRising = {};
}

bool TGLTextureStreamer::InProgress() const {
  // Same candidates as NextToRise, or a texture already rising.
  return FRising.Record || std::any_of(FTextures.begin(), FTextures.end(), [&](const auto& item) {
           const TRecord& record = item.second;
           return record.Preview && !record.KeepsPreview && record.LastUsedFrame == FFrame;
         });
}

// --- GL texture objects ------------------------------------------------------------------------

QImage TGLTextureStreamer::FitForDevice(QImage pixels) const {
  if (pixels.isNull()) return pixels;
  return ScaledToFit(std::move(pixels), MaxSize());
}

bool TGLTextureStreamer::UploadWhole(unsigned& handle, const QImage& pixels) {
  // An empty size only creates and binds the handle on unit 0; the glTexImage2D below gives it
  // storage.
  if (!Allocate(handle, QSize())) return false;
  TGLFunctions& gl = *FGL;
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Qt pads lines to whole bytes per line; at 4 bytes a pixel, 4000 bytes give a row length of
  // 1000 pixels.
  gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, int(pixels.bytesPerLine() / 4));
  // Premultiplied ARGB32 is B, G, R, A in memory: the rows go up as they are, top row first,
  // so texture coordinate v = 0 is the image's top row. The unsized format lets the driver
  // keep the bytes in that order (8 bits a channel all the same): Mesa then copies them
  // as they are instead of swapping every pixel, a third less upload time.
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixels.width(), pixels.height(), 0, GL_BGRA,
                  GL_UNSIGNED_BYTE, pixels.constBits());
  // Reset so later uploads start from the default row length.
  gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  bool failed = false;
  while (gl.glGetError() != GL_NO_ERROR) failed = true;
  return !failed;
}

bool TGLTextureStreamer::Allocate(unsigned& handle, QSize size) {
  TGLFunctions& gl = *FGL;
  // Earlier errors cleared so the check below reflects this allocation only.
  ClearErrors(gl);
  if (!handle) gl.glGenTextures(1, &handle);
  gl.glActiveTexture(GL_TEXTURE0);
  gl.glBindTexture(GL_TEXTURE_2D, handle);
  // One level only, so the texture is complete without mipmaps.
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  if (size.isEmpty()) return true;
  // The same format as a whole upload, so the rows later go up as plain copies.
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width(), size.height(), 0, GL_BGRA,
                  GL_UNSIGNED_BYTE, nullptr);
  bool failed = false;
  while (gl.glGetError() != GL_NO_ERROR) failed = true;
  return !failed;
}

void TGLTextureStreamer::UploadRows(unsigned handle, const QImage& pixels, int first, int count,
                                    int at) {
  TGLFunctions& gl = *FGL;
  gl.glActiveTexture(GL_TEXTURE0);
  gl.glBindTexture(GL_TEXTURE_2D, handle);
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, int(pixels.bytesPerLine() / 4));
  // With at < 0 the rows land at their own index; else at row at, as for a band whose rows start
  // at 0 in its own image.
  gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, at < 0 ? first : at, pixels.width(), count, GL_BGRA,
                     GL_UNSIGNED_BYTE, pixels.constScanLine(first));
  gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // Errors are cleared here: row uploads report no failure.
  ClearErrors(gl);
}

void TGLTextureStreamer::DeleteTextures(TGLFunctions& gl, std::span<const unsigned> names) {
  // One call for the whole list, unlike shaders and programs.
  gl.glDeleteTextures(GLsizei(names.size()), names.data());
}

}  // namespace rt3d
