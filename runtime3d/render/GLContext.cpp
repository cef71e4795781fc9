/*
 * Binds this device to the GL context current on the calling thread and drives its parts through
 * it. InitializeDevice must succeed before any drawing call has effect; until then, and again
 * after ReleaseDevice, FGL is null and every GL call here returns early. A frame runs
 * DoBeginScene, the draws, then EndScene: the begin step frees objects queued for deletion, binds
 * the target's framebuffer and resets the state cache. Any call that changes GL masks or the
 * scissor directly resets the cache afterwards so that cached render states match GL again.
 */
#include "runtime3d/render/GLContext.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>

#include "runtime3d/material/Material.h"
#include "runtime3d/mesh/MeshData.h"
#include "runtime3d/render/GLRenderTarget.h"

namespace rt3d {

TGLContext::TGLContext() : FDefaultMaterial(std::make_unique<TColorMaterial>()) {}

// GL objects go with the GL context; the parts only forget the resources they held.
TGLContext::~TGLContext() = default;

// --- Device lifetime ---------------------------------------------------------------------------

TDeviceResult TGLContext::InitializeDevice() {
  // Already bound: succeeds without resolving the functions again.
  if (FGL) return {};
  QOpenGLContext* context = QOpenGLContext::currentContext();
  // Set before the checks so every failure below returns and remembers the same message; cleared
  // once the functions resolve.
  FDeviceError = CannotCreateDeviceMessage();
  const TDeviceResult failed = TDeviceResult::Failure(FDeviceError);
  // GLES contexts are refused, and so is any version below the required one; qMakePair compares
  // the major number first, then the minor, so 3.2 is below 3.3.
  if (!context || context->isOpenGLES() ||
      context->format().version() < qMakePair(kRequiredGLMajor, kRequiredGLMinor)) {
    return failed;
  }
  auto* gl = QOpenGLVersionFunctionsFactory::get<TGLFunctions>(context);
  if (!gl || !gl->initializeOpenGLFunctions()) return failed;
  FGL = gl;
  FDeviceError.clear();
  // Drains the error flags left by earlier users of this GL context, so that they hold nothing
  // from before the device started.
  while (FGL->glGetError() != GL_NO_ERROR) {
  }
  FClipControl = ResolveClipControl(*context);
  FTextures.Start(*FGL);
  FBuffers.Start(*FGL);
  FPrograms.Start(*FGL);
  // Needs FClipControl resolved above and the programs started.
  UpdateDepthConvention();
  ResetStateCache();
  return {};
}

void TGLContext::ReleaseDevice() {
  // Nulling FGL turns the drawing calls into no-ops and lets InitializeDevice run again later.
  if (!FGL) return;
  FPrograms.Release();
  FBuffers.Release();
  FTextures.Release();
  FTarget = nullptr;
  FGL = nullptr;
  FClipControl = nullptr;
}

void TGLContext::SetUseClipControl(bool value) {
  if (FUseClipControl == value) return;
  FUseClipControl = value;
  UpdateDepthConvention();
}

void TGLContext::UpdateDepthConvention() {
  // Remaps unless the driver has clip control and it is in use; for example, with the driver's
  // support but SetUseClipControl(false), programs remap.
  FPrograms.SetRemapDepth(!(FClipControl && FUseClipControl));
}

void TGLContext::SetRenderTarget(TGLRenderTarget* target) {
  FTarget = target;
  // A null target leaves the context's size as it was.
  if (target) SetSize(target->Size().width(), target->Size().height());
}

void TGLContext::SwitchTarget(TGLRenderTarget& target) {
  SetRenderTarget(&target);
  // Without a device, only the target and its size are recorded.
  if (!FGL) return;
  FGL->glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer());
  FGL->glViewport(0, 0, target.Size().width(), target.Size().height());
}

bool TGLContext::UploadTextureBand() {
  return FGL && FTextures.UploadBand();
}

// --- Frame -------------------------------------------------------------------------------------

bool TGLContext::DoBeginScene() {
  if (!FGL || !FTarget || !FTarget->IsValid()) return false;
  // The context is current here, so GL objects of resources destroyed while none was current can
  // be freed now.
  FTextures.NewFrame();
  FTextures.FlushDeletions();
  FPrograms.FlushDeletions();
  FBuffers.FlushDeletions();
  FGL->glBindFramebuffer(GL_FRAMEBUFFER, FTarget->Framebuffer());
  FGL->glViewport(0, 0, FTarget->Size().width(), FTarget->Size().height());
  // Whatever used this GL context before may have left any state behind.
  ResetStateCache();
  ApplyFrameStates(*FGL, FClipControl, FUseClipControl);
  FGL->glBindVertexArray(FBuffers.VertexArray());
  // The programs' record and GL both start the frame with no program bound.
  FPrograms.Unbind();
  FGL->glUseProgram(0);
  return true;
}

void TGLContext::EndScene() {
  if (!FGL) return;
  FGL->glBindVertexArray(0);
  FGL->glUseProgram(0);
  FTextures.UnbindSamplers();
}

void TGLContext::Clear(TAlphaColor color, float depth) {
  ClearArea(color, depth, nullptr);
}

void TGLContext::ClearRect(TAlphaColor color, float depth, const TPixelRect& rect) {
  ClearArea(color, depth, &rect);
}

void TGLContext::CopyRectFrom(const TGLRenderTarget& layer, const TPixelRect& rect) {
  if (!FGL || !FTarget) return;
  FTarget->CopyRectFrom(layer, rect);
  // The masks and the scissor changed behind the cache.
  ResetStateCache();
}

void TGLContext::ClipTo(const TPixelRect& rect) {
  if (!FGL) return;
  SetScissorRect(rect);
  SetRenderState({.Scissor = true});
}

void TGLContext::ClearArea(TAlphaColor color, float depth, const TPixelRect* rect) {
  if (!FGL) return;
  TGLFunctions& gl = *FGL;
  gl.glDepthMask(GL_TRUE);
  gl.glStencilMask(0xFF);
  gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (rect) {
    gl.glEnable(GL_SCISSOR_TEST);
    SetScissorRect(*rect);
  } else {
    gl.glDisable(GL_SCISSOR_TEST);
  }
  const TVector3D c = ColorToVector(color);
  // Clears with premultiplied colour: (1, 0, 0, 0.5) clears as (0.5, 0, 0, 0.5).
  gl.glClearColor(c.X * c.W, c.Y * c.W, c.Z * c.W, c.W);
  gl.glClearDepth(depth);
  gl.glClearStencil(0);
  // Depth and stencil share their pixels: clearing both at once is one plain fill, where
  // clearing the depth alone has to keep the stencil bits of every pixel.
  gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // The masks and the scissor changed behind the cache.
  ResetStateCache();
  // After the reset, the cache is told the scissor is on, as ClearArea left it for the draws that
  // follow.
  if (rect) SetRenderState({.Scissor = true});
}

void TGLContext::SetScissorRect(const TPixelRect& rect) {
  // GL counts scissor rows from the bottom: with height 100, Top 10 and Bottom 30 give y 70 and
  // height 20.
  FGL->glScissor(rect.Left, Height() - rect.Bottom, rect.Right - rect.Left, rect.Bottom - rect.Top);
}

void TGLContext::DoSetRenderState(const TRenderState& changes) {
  if (FGL) ApplyRenderState(*FGL, changes);
}

// --- Programs, textures, draws -----------------------------------------------------------------

void TGLContext::SetShaders(TShaderProgram* vertexShader, TShaderProgram* pixelShader) {
  if (!FGL || !vertexShader || !pixelShader) return;
  FPrograms.Use(*vertexShader, *pixelShader);
}

void TGLContext::SetShaderVariable(std::string_view name, const TVector3D& value) {
  FPrograms.SetVariable(name, value);
}

void TGLContext::SetShaderVariable(std::string_view name, const TMatrix3D& value) {
  FPrograms.SetVariable(name, value);
}

void TGLContext::SetShaderTexture(std::string_view name, TTexture* texture, int unit) {
  // Units outside the device's range are ignored; the sampler uniform is set only when the bound
  // program has that name.
  if (!FGL || unit < 0 || unit >= FTextures.Units()) return;
  FTextures.Bind(texture, unit);
  const int location = FPrograms.UniformLocation(name);
  if (location >= 0) FGL->glUniform1i(location, unit);
}

void TGLContext::DrawTriangles(const TVertexBuffer& vertices, const TIndexBuffer& indices,
                               float opacity, IMaterial* material) {
  DrawWithMaterial(*this, opacity, material, *FDefaultMaterial, [&] {
    if (!FGL || !FPrograms.Ready()) return;
    // Fewer than three indices make no triangle.
    if (vertices.Length() == 0 || indices.Length() < 3) return;
    FBuffers.DrawTriangles(vertices, indices);
  });
}

}  // namespace rt3d
