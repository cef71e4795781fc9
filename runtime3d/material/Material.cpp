/*
 * Implements the materials and the draw protocol around them. Each material keeps a
 * TMaterialPrograms, which registers its shader names with the context's shader manager and
 * registers them again only when that manager changes. DoApply then picks programs by index, in
 * the order the names were given, and sets the variables. DrawWithMaterial records the opacity
 * first, applies the material or the red default, feeds in the matrix variables the material
 * names, draws, and resets the material.
 */
#include "runtime3d/material/Material.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "runtime3d/core/Exceptions.h"
#include "runtime3d/material/ShaderSources.h"
#include "runtime3d/material/Texture.h"

namespace rt3d {

namespace {

TVector3D Scalar(float value) {
  return {value, 0, 0, 0};
}

// Pixel programs sample upside down only for a render target on a device that flips them.
bool NeedsFlip(const TContext3D& context, const TTexture* texture) {
  return texture && texture->IsRenderTarget() && context.RenderTargetFlipped();
}

TAlphaColor WithOpacity(TAlphaColor color, float opacity) {
  // Opacity 1 or more, or NaN, leaves the colour as it is. Otherwise the alpha byte is scaled and
  // truncated, so alpha 255 at opacity 0.5 gives 127.
  if (!(opacity < 1)) return color;
  const double alpha = double((color >> 24) & 0xFF) * std::clamp(double(opacity), 0.0, 1.0);
  return (color & 0x00FFFFFF) | (TAlphaColor(alpha) << 24);
}

}  // namespace

// --- Programs ----------------------------------------------------------------------------

void TMaterialPrograms::On(TContext3D& context) {
  TShaderManager* manager = context.ShaderPrograms();
  // With no manager there is nothing to register on. The message names the first program, so the
  // name list must not be empty.
  if (!manager) throw ECannotFindShader(CannotFindShaderMessage(FNames.front().Name));
  // The address alone could be a later manager's where an earlier one was.
  if (manager == FManager && !FManagerLifetime.expired()) return;
  // Rebuilt in the order of FNames, so the indices the materials use stay those of their name
  // lists.
  FPrograms.clear();
  for (const TName& name : FNames)
    FPrograms.push_back(manager->Register(name.Name, name.Kind, ShaderSource(name.Name)));
  FManager = manager;
  FManagerLifetime = manager->Lifetime();
}

// --- TMaterial ---------------------------------------------------------------------------

TMaterial::TMaterial() = default;
TMaterial::~TMaterial() = default;

void TMaterial::Apply(TContext3D& context) {
  DoApply(context);
  // Cleared only after DoApply returns, so a throwing DoApply leaves the flag as it was.
  FModified = false;
}

std::string_view TMaterial::MatrixVariable(TMaterialMatrix which) const {
  return which == TMaterialMatrix::ModelViewProjection ? "MVPMatrix" : "";
}

void TMaterial::Change() {
  FModified = true;
  AdvanceGeneration();
  if (OnChange) OnChange();
}

// --- TLightMaterial ----------------------------------------------------------------------

TLightProgramChoice ChooseLightProgram(int enabledLights) {
  // Counts above MaxLightCount are clamped. For example, three enabled lights give index 2, the
  // four-slot program, with one slot switched off.
  const int n = std::min(enabledLights, TContext3D::MaxLightCount);
  // With room for eight lights the one-slot program is never chosen: one light runs in the
  // two-slot program with its second slot empty.
  if (n <= 0) return {-1, 0};
  if (n <= 2) return {1, 2};
  if (n <= 4) return {2, 4};
  return {3, 8};
}

TLightMaterial::TLightMaterial()
    : FPrograms{{"gouraud1.fvs", TShaderKind::Vertex},   {"gouraud2.fvs", TShaderKind::Vertex},
                {"gouraud4.fvs", TShaderKind::Vertex},   {"gouraud8.fvs", TShaderKind::Vertex},
                {"nolight.fvs", TShaderKind::Vertex},    {"gouraud.fps", TShaderKind::Pixel},
                {"gouraud_flip.fps", TShaderKind::Pixel}} {}

std::string_view TLightMaterial::MatrixVariable(TMaterialMatrix which) const {
  switch (which) {
    case TMaterialMatrix::ModelViewProjection:
      return "MVPMatrix";
    case TMaterialMatrix::ModelView:
      return "ModelView";
    case TMaterialMatrix::ModelViewInverseTranspose:
      return "ModelViewIT";
  }
  return "";
}

void TLightMaterial::DoApply(TContext3D& context) {
  const std::vector<TLightDescription>& lights = context.Lights();
  const int enabled = int(std::count_if(lights.begin(), lights.end(),
                                        [](const TLightDescription& l) { return l.Enabled; }));
  const TLightProgramChoice choice = ChooseLightProgram(enabled);
  FPrograms.On(context);
  // SlotIndex -1 (no enabled light) takes index 4, the unlit program; 0 to 3 index the gouraud
  // programs directly.
  TShaderProgram* vertex = FPrograms[choice.SlotIndex < 0 ? 4 : std::size_t(choice.SlotIndex)];
  context.SetShaders(vertex, FPrograms[NeedsFlip(context, Texture) ? 6 : 5]);

  context.SetShaderVariable("MaterialDiffuse", ColorToVector(Diffuse));
  context.SetShaderVariable("MaterialSpecular", ColorToVector(Specular));
  context.SetShaderVariable("MaterialAmbient", ColorToVector(Ambient));
  context.SetShaderVariable("MaterialEmission", ColorToVector(Emissive));
  context.SetShaderVariable("MaterialOpts", Scalar(float(Shininess)));
  // The view matrix's fourth row, as the lighting programs expect it.
  context.SetShaderVariable("EyePos", context.CurrentCameraMatrix().Row(3));

  // Enabled lights fill slots in list order, skipping disabled ones. Once every slot is used, the
  // rest are ignored.
  int slot = 0;
  for (const TLightDescription& light : lights) {
    if (slot >= choice.Slots) break;
    if (!light.Enabled) continue;
    const std::string prefix = "Lights[" + std::to_string(slot) + "].";
    // The spot cut-off is given in degrees and passed as its cosine.
    const double cutOff = std::cos(double(light.SpotCutOff) * double(kDegToRad));
    // The light type plus one, so that code 0 stays free to switch a slot off.
    context.SetShaderVariable(prefix + "Opts", TVector3D{float(int(light.LightType) + 1),
                                                         float(cutOff), light.SpotExponent, 0});
    context.SetShaderVariable(prefix + "Pos", TVector3D::Point(light.Position));
    context.SetShaderVariable(prefix + "Dir", TVector3D::Point(light.Direction));
    context.SetShaderVariable(prefix + "Color", ColorToVector(light.Color));
    ++slot;
  }
  // Type code 0 switches a slot off; its other fields are left as they are.
  for (; slot < choice.Slots; ++slot) {
    context.SetShaderVariable("Lights[" + std::to_string(slot) + "].Opts", TVector3D{0, 0, 0, 0});
  }

  context.SetShaderVariable("Opacity", Scalar(context.CurrentOpacity()));
  const bool textured = Texture && !Texture->IsEmpty();
  // Modulation is 2 only when a texture with content is bound, 0 otherwise.
  context.SetShaderVariable("Modulation", Scalar(textured ? 2 : 0));
  context.SetShaderTexture("texture0", Texture, 0);
}

bool TLightMaterial::IsOpaque() const {
  return !Texture || Texture->IsEmpty() || Texture->IsOpaque();
}

// --- TTextureMaterial --------------------------------------------------------------------

TTextureMaterial::TTextureMaterial()
    : FPrograms{{"texture.fvs", TShaderKind::Vertex},
                {"texture.fps", TShaderKind::Pixel},
                {"texture_flip.fps", TShaderKind::Pixel}} {}

void TTextureMaterial::DoApply(TContext3D& context) {
  FPrograms.On(context);
  // Index 2 is the pixel program that samples upside down, used only for a flipped render target.
  context.SetShaders(FPrograms[0], FPrograms[NeedsFlip(context, Texture) ? 2 : 1]);
  context.SetShaderTexture("texture0", Texture, 0);
  context.SetShaderVariable("Opacity", Scalar(context.CurrentOpacity()));
}

// --- TColorMaterial ----------------------------------------------------------------------

TColorMaterial::TColorMaterial()
    : FPrograms{{"color.fvs", TShaderKind::Vertex}, {"color.fps", TShaderKind::Pixel}} {}

void TColorMaterial::DoApply(TContext3D& context) {
  FPrograms.On(context);
  context.SetShaders(FPrograms[0], FPrograms[1]);
  context.SetShaderVariable("MaterialColor", ColorToVector(Color));
  context.SetShaderVariable("Opacity", Scalar(context.CurrentOpacity()));
}

// --- The draw protocol -------------------------------------------------------------------

void DrawWithMaterial(TContext3D& context, float opacity, IMaterial* material,
                      TColorMaterial& defaultMaterial, const std::function<void()>& draw) {
  // Recorded first, because every DoApply here reads CurrentOpacity back into its Opacity
  // variable.
  context.SetCurrentOpacity(opacity);
  if (!material) {
    // The default is overwritten on each call without a material, so its colour follows the latest
    // opacity.
    defaultMaterial.Color = WithOpacity(kRed, opacity);
    material = &defaultMaterial;
  }
  material->Apply(context);

  const TMatrix3D& model = context.CurrentMatrix();
  if (auto name = material->MatrixVariable(TMaterialMatrix::ModelViewProjection); !name.empty()) {
    context.SetShaderVariable(name, context.CurrentModelViewProjectionMatrix());
  }
  // Lighting happens in world coordinates: the model matrix alone, no camera.
  if (auto name = material->MatrixVariable(TMaterialMatrix::ModelView); !name.empty()) {
    context.SetShaderVariable(name, model);
  }
  if (auto name = material->MatrixVariable(TMaterialMatrix::ModelViewInverseTranspose);
      !name.empty()) {
    // The inverse transpose of the model matrix carries normals correctly under non-uniform
    // scaling.
    context.SetShaderVariable(name, model.Inverse().Transpose());
  }
  if (draw) draw();
  // Reset runs only when Apply and draw return normally; an exception skips it.
  material->Reset(context);
}

bool TTextureMaterial::IsOpaque() const {
  // Unlike the lit material, a missing or empty texture counts as not opaque here.
  return Texture && !Texture->IsEmpty() && Texture->IsOpaque();
}

}  // namespace rt3d
