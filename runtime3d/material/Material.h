#pragma once
// Materials: what a draw sets on the context before the device draws a mesh. A material
// chooses its shader programs, fills their variables and names the variables that
// receive the model matrices; DrawWithMaterial runs that protocol around one draw.

#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runtime3d/core/Context3D.h"
#include "runtime3d/core/Types.h"
#include "runtime3d/material/ShaderProgram.h"

namespace rt3d {

class TTexture;

// A material's programs on the device it is drawn with (TContext3D::ShaderPrograms): looked
// up by name the first time, and again only when it is drawn on another device.
class TMaterialPrograms {
 public:
  struct TName {
    std::string_view Name;
    TShaderKind Kind;
  };
  explicit TMaterialPrograms(std::initializer_list<TName> names) : FNames(names) {}

  // The programs of the context's device; ECannotFindShader when it compiles none.
  void On(TContext3D& context);
  // In the order of the names (after On).
  TShaderProgram* operator[](std::size_t index) const { return FPrograms[index]; }

 private:
  std::vector<TName> FNames;
  std::vector<TShaderProgram*> FPrograms;
  const TShaderManager* FManager = nullptr;
  std::weak_ptr<const void> FManagerLifetime;
};

class TMaterial : public IMaterial {
 public:
  TMaterial();
  ~TMaterial() override;
  TMaterial(const TMaterial&) = delete;
  TMaterial& operator=(const TMaterial&) = delete;

  // Sets programs and variables on the context and clears the modified flag.
  void Apply(TContext3D& context) final;
  void Reset(TContext3D& /*context*/) override {}
  std::string_view MatrixVariable(TMaterialMatrix which) const override;

  // Marks the material modified, advances its generation and tells the owner (its material
  // source).
  void Change();
  bool Modified() const { return FModified; }
  std::function<void()> OnChange;

 protected:
  virtual void DoApply(TContext3D& context) = 0;

 private:
  template <class T>
  friend class TMaterialValue;

  bool FModified = false;
};

// One value of a material: reads as the value; writing a different one advances the
// material's generation but tells nobody (the material's source asks for the frame).
template <class T>
class TMaterialValue {
 public:
  TMaterialValue(TMaterial& owner, T value) : FOwner(owner), FValue(value) {}
  TMaterialValue(const TMaterialValue&) = delete;
  TMaterialValue& operator=(const TMaterialValue&) = delete;

  TMaterialValue& operator=(T value) {
    if (FValue != value) {
      FValue = value;
      FOwner.AdvanceGeneration();
    }
    return *this;
  }
  operator T() const { return FValue; }
  T operator->() const requires std::is_pointer_v<T> { return FValue; }

 private:
  TMaterial& FOwner;
  T FValue;
};

// Lit, optionally textured: Gouraud lighting per vertex, times the texture per pixel.
class TLightMaterial : public TMaterial {
 public:
  TLightMaterial();

  TMaterialValue<TAlphaColor> Diffuse{*this, kWhite};
  TMaterialValue<TAlphaColor> Ambient{*this, 0xFF202020};
  TMaterialValue<TAlphaColor> Specular{*this, 0xFF606060};
  TMaterialValue<TAlphaColor> Emissive{*this, kNoColor};
  TMaterialValue<int> Shininess{*this, 30};
  TMaterialValue<TTexture*> Texture{*this, nullptr};  // not owned

  const TTexture* SampledTexture() const override { return Texture; }
  std::string_view MatrixVariable(TMaterialMatrix which) const override;
  // Lit and unlit colours have alpha 1: only the texture can bring less.
  bool IsOpaque() const override;

 protected:
  void DoApply(TContext3D& context) override;

 private:
  // The vertex programs for 1, 2, 4 and 8 light slots, then no light, the pixel program
  // and the one that samples upside down.
  TMaterialPrograms FPrograms;
};

// The texture at full brightness, no lighting.
class TTextureMaterial : public TMaterial {
 public:
  TTextureMaterial();

  TMaterialValue<TTexture*> Texture{*this, nullptr};  // not owned

  const TTexture* SampledTexture() const override { return Texture; }
  bool IsOpaque() const override;

 protected:
  void DoApply(TContext3D& context) override;

 private:
  // Vertex, pixel, and the pixel program that samples upside down.
  TMaterialPrograms FPrograms;
};

// One flat colour (the default material of a context: opaque red).
class TColorMaterial : public TMaterial {
 public:
  TColorMaterial();

  TMaterialValue<TAlphaColor> Color{*this, kRed};

 protected:
  void DoApply(TContext3D& context) override;

 private:
  // Vertex and pixel.
  TMaterialPrograms FPrograms;
};

// The vertex program and the number of light slots it has for n enabled lights.
struct TLightProgramChoice {
  int SlotIndex;  // into {gouraud1, gouraud2, gouraud4, gouraud8}, or -1 for nolight
  int Slots;
};
TLightProgramChoice ChooseLightProgram(int enabledLights);

// The device's DrawTriangles without the GL part: records the opacity, applies the material
// (or defaultMaterial, red with alpha scaled by the opacity), sets the matrix variables the
// material names from the context's current matrices, runs draw, then resets the material.
void DrawWithMaterial(TContext3D& context, float opacity, IMaterial* material,
                      TColorMaterial& defaultMaterial, const std::function<void()>& draw);

}  // namespace rt3d
