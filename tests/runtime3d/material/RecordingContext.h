/*
 * Each override appends a line to Log and keeps the value, so a test can check both the order and
 * the content of what a material set. Find and FindMatrix search from the end, so the latest value
 * wins. Forget resets the records between applies but keeps Programs, the per-device shader
 * manager that ShaderPrograms hands out. ExpectVectorNear compares four components and stops at
 * the first missing value.
 */
#pragma once
// A render context that records what materials set on it, in order, instead of drawing.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime3d/core/Context3D.h"
#include "runtime3d/material/ShaderProgram.h"

namespace rt3d::test {

class RecordingContext : public TContext3D {
 public:
  struct Vector {
    std::string Name;
    TVector3D Value;
  };
  struct Matrix {
    std::string Name;
    TMatrix3D Value;
  };

  // Every call as one line: "shaders", "vector <name>", "matrix <name>", "texture <name>".
  std::vector<std::string> Log;
  std::vector<Vector> Vectors;
  std::vector<Matrix> Matrices;
  TShaderProgram* VertexShader = nullptr;
  TShaderProgram* PixelShader = nullptr;
  std::string TextureName;
  TTexture* BoundTexture = nullptr;
  // -1 means no texture was bound since construction or the last Forget.
  int TextureUnit = -1;
  // Returned by RenderTargetFlipped; tests set it to select the flipped pixel programs.
  bool Flipped = false;

  // The programs of this context's own device.
  TShaderManager Programs;

  void Clear(TAlphaColor, float) override {}
  TShaderManager* ShaderPrograms() override { return &Programs; }
  void SetShaders(TShaderProgram* vertexShader, TShaderProgram* pixelShader) override {
    Log.push_back("shaders");
    VertexShader = vertexShader;
    PixelShader = pixelShader;
  }
  void SetShaderVariable(std::string_view name, const TVector3D& value) override {
    Log.push_back("vector " + std::string(name));
    Vectors.push_back({std::string(name), value});
  }
  void SetShaderVariable(std::string_view name, const TMatrix3D& value) override {
    Log.push_back("matrix " + std::string(name));
    Matrices.push_back({std::string(name), value});
  }
  void SetShaderTexture(std::string_view name, TTexture* texture, int unit) override {
    Log.push_back("texture " + std::string(name));
    TextureName = name;
    BoundTexture = texture;
    TextureUnit = unit;
  }
  // Draws nothing; the tests observe drawing through DrawWithMaterial's callback instead.
  void DrawTriangles(const TVertexBuffer&, const TIndexBuffer&, float, IMaterial*) override {}
  bool RenderTargetFlipped() const override { return Flipped; }

  // Leaves Programs, Flipped and the context's lights untouched, so the same device can be applied
  // to again.
  void Forget() {
    Log.clear();
    Vectors.clear();
    Matrices.clear();
    VertexShader = PixelShader = nullptr;
    TextureName.clear();
    BoundTexture = nullptr;
    TextureUnit = -1;
  }

  // The last value given to a vector variable, if any.
  std::optional<TVector3D> Find(std::string_view name) const {
    // Searching from the back returns the latest value when a name was set more than once.
    for (auto it = Vectors.rbegin(); it != Vectors.rend(); ++it) {
      if (it->Name == name) return it->Value;
    }
    return std::nullopt;
  }
  std::optional<TMatrix3D> FindMatrix(std::string_view name) const {
    for (auto it = Matrices.rbegin(); it != Matrices.rend(); ++it) {
      if (it->Name == name) return it->Value;
    }
    return std::nullopt;
  }

 protected:
  void DoSetRenderState(const TRenderState&) override {}
};

inline void ExpectVectorNear(const std::optional<TVector3D>& actual, const TVector3D& expected,
                             const std::string& what, double eps = 1e-6) {
  // A fatal assertion here returns only from this helper, so the calling test carries on to its
  // next check.
  ASSERT_TRUE(actual.has_value()) << what << " was never set";
  EXPECT_NEAR(actual->X, expected.X, eps) << what << ".x";
  EXPECT_NEAR(actual->Y, expected.Y, eps) << what << ".y";
  EXPECT_NEAR(actual->Z, expected.Z, eps) << what << ".z";
  EXPECT_NEAR(actual->W, expected.W, eps) << what << ".w";
}

}  // namespace rt3d::test
