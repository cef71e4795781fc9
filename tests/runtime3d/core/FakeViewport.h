/*
 * Replaces the drawing side of the 3D runtime for tests. RecordingContext inherits matrix and size
 * handling from TContext3D, keeps each triangle draw and render-state change in public vectors,
 * and ignores clears and shader setup. FakeViewport returns a given context and camera, keeps a
 * light list, offsets points by a fixed screen origin, and counts frame requests in `redraws` for
 * tests to read.
 */
#pragma once
// Test doubles for the 3D runtime: a render context that records what it is asked to do
// instead of drawing, and a viewport that hands it out and counts redraw requests.

#include <algorithm>
#include <vector>

#include "runtime3d/core/Camera.h"
#include "runtime3d/core/Context3D.h"
#include "runtime3d/core/Light.h"
#include "runtime3d/core/ViewportRoot.h"

namespace rt3d::testing {

class RecordingContext : public TContext3D {
 public:
  // Keeps the current matrix at draw time and the buffers by address, so the pointers are valid
  // only while the caller's buffers live.
  struct Draw {
    TMatrix3D Matrix;
    const TVertexBuffer* Vertices;
    const TIndexBuffer* Indices;
    float Opacity;
    IMaterial* Material;
  };

  RecordingContext(int width, int height) { SetSize(width, height); }

  void Clear(TAlphaColor, float) override {}
  void SetShaders(TShaderProgram*, TShaderProgram*) override {}
  void SetShaderVariable(std::string_view, const TVector3D&) override {}
  void SetShaderVariable(std::string_view, const TMatrix3D&) override {}
  void SetShaderTexture(std::string_view, TTexture*, int) override {}
  void DrawTriangles(const TVertexBuffer& vertices, const TIndexBuffer& indices, float opacity,
                     IMaterial* material) override {
    draws.push_back({CurrentMatrix(), &vertices, &indices, opacity, material});
  }

  std::vector<Draw> draws;
  std::vector<TRenderState> states;

 protected:
  // Each call records the state changes it was asked to make, in call order.
  void DoSetRenderState(const TRenderState& changes) override { states.push_back(changes); }
};

// A viewport whose top-left corner lies at `origin` on the screen.
class FakeViewport : public IViewport3D {
 public:
  explicit FakeViewport(TContext3D* context = nullptr, TPointF origin = {})
      : context(context), origin(origin) {}

  TContext3D* FitContext() override { return context; }
  TCamera* ActiveCamera() override { return camera; }
  void AddLight(TLight* light) override { lights.push_back(light); }
  // Only the first match is removed, and a light not in the list is ignored.
  void RemoveLight(TLight* light) override {
    const auto it = std::find(lights.begin(), lights.end(), light);
    if (it != lights.end()) lights.erase(it);
  }
  // Subtracts the origin, e.g. with origin (100, 50), screen (110, 60) becomes local (10, 10).
  // LocalToScreen adds it back.
  TPointF ScreenToLocal(const TPointF& p) override { return {p.X - origin.X, p.Y - origin.Y}; }
  TPointF LocalToScreen(const TPointF& p) override { return {p.X + origin.X, p.Y + origin.Y}; }
  // Without a context the scale falls back to 1.
  float SceneScale() override { return context ? context->Scale() : 1.0f; }
  void RequestFrame() override { ++redraws; }
  void SetCaptured(TControl3D* object) override { captured = object; }

  TContext3D* context;
  TPointF origin;
  TCamera* camera = nullptr;
  std::vector<TLight*> lights;
  TControl3D* captured = nullptr;
  int redraws = 0;
};

}  // namespace rt3d::testing
