// Each kind of change reaches the frame damage through the generations of the body, its
// material, its texture and its mesh, and a body that did not change keeps its look.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "RenderFixture.h"
#include "runtime3d/core/FrameDamage.h"
#include "runtime3d/material/MaterialSource.h"
#include "runtime3d/material/Texture.h"
#include "runtime3d/mesh/Sphere.h"
#include "runtime3d/render/FrameLooks.h"
#include "runtime3d/render/GLContext.h"

using namespace rt3d;
using namespace rt3d::test;

namespace {

// A material of a kind the frame knows nothing of: it only tells its changes by its
// generation.
class TTintMaterial : public IMaterial {
 public:
  void Apply(TContext3D&) override {}
  void Reset(TContext3D&) override {}
  std::string_view MatrixVariable(TMaterialMatrix) const override { return ""; }
  void SetTint(float value) {
    FTint = value;
    AdvanceGeneration();
  }

 private:
  float FTint = 1;
};

class TTintedSphere : public TSphere {
 public:
  IMaterial* RenderingMaterial() const override { return Tint; }
  IMaterial* Tint = nullptr;
};

// Two bodies in a group, one lit and textured as the viewer's are and one of an unknown
// material, seen by a device that holds no GL (it keeps no records yet).
struct TBodies {
  TBodies() {
    texture.SetPixels(SolidImage(qRgb(10, 20, 30)));
    other.SetPixels(SolidImage(qRgb(40, 50, 60)));
    source.LightMaterial().Texture = &texture;
    group.AddObject(lit);
    group.AddObject(tinted);
    lit->SetMaterialSource(&source);
    lit->Position().SetX(-2);
    tinted->Tint = &tint;
    tinted->Position().SetX(2);
    device.SetSize(200, 200);
    device.SetCameraMatrix(TMatrix3D::CreateTranslation({0, 0, -20}));
  }
  std::vector<TBodyLook> Looks() { return BodyLooks({lit, tinted}, device); }
  // Whether some rectangle reaches into where the body is drawn.
  bool Meets(const std::vector<TPixelRect>& rects, const TBodyLook& body) {
    const TPixelRect place =
        SphereOnView(body.Centre, body.Radius,
                     device.CurrentCameraMatrix() * device.CurrentProjectionMatrix(), 200, 200, 0);
    for (const TPixelRect& r : rects) {
      if (r.Left < place.Right && place.Left < r.Right && r.Top < place.Bottom &&
          place.Top < r.Bottom) {
        return true;
      }
    }
    return false;
  }
  TViewLook View() {
    return ViewLook(device.CurrentCameraMatrix(), device.CurrentProjectionMatrix(), 200, 200, 0, 1,
                    1, {});
  }

  TGLContext device;
  TTexture texture, other;
  TLightMaterialSource source;
  TTintMaterial tint;
  TDummy group;
  TSphere* lit = new TSphere;
  TTintedSphere* tinted = new TTintedSphere;
};

}  // namespace

TEST(FrameLooks, EachKindOfChangeReachesTheDamageAndNothingElseDoes) {
  struct TCase {
    const char* Name;
    std::function<void(TBodies&)> Change;
    bool LitChanges, TintedChanges;
  } cases[] = {
      {"nothing", [](TBodies&) {}, false, false},
      {"a material colour", [](TBodies& b) { b.source.SetDiffuse(0xFF804020); }, true, false},
      {"a texture swapped on the material",
       [](TBodies& b) { b.source.LightMaterial().Texture = &b.other; }, true, false},
      {"the texture's pixels", [](TBodies& b) { b.texture.SetPixels(SolidImage(qRgb(1, 2, 3))); },
       true, false},
      {"the body's opacity", [](TBodies& b) { b.lit->SetOpacity(0.5f); }, true, false},
      {"the group's opacity", [](TBodies& b) { b.group.SetOpacity(0.5f); }, true, true},
      {"a mesh edit that keeps the shell",
       [](TBodies& b) {
         b.lit->Data().VertexBuffer().SetNormal(0, {0, 1, 0});
       },
       true, false},
      {"a material of unknown kind", [](TBodies& b) { b.tint.SetTint(0.5f); }, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBodies bodies;
    TFrameDamage damage;
    damage.Next(bodies.View(), bodies.Looks());
    const std::vector<TBodyLook> before = bodies.Looks();
    ASSERT_EQ(before.size(), 2u);
    c.Change(bodies);
    const std::vector<TBodyLook> after = bodies.Looks();
    EXPECT_EQ(after[0].LookHash != before[0].LookHash, c.LitChanges);
    EXPECT_EQ(after[1].LookHash != before[1].LookHash, c.TintedChanges);

    const std::vector<TPixelRect> rects = damage.Next(bodies.View(), after);
    EXPECT_EQ(rects.empty(), !c.LitChanges && !c.TintedChanges);
    // Only a changed body's own place is drawn again.
    EXPECT_EQ(bodies.Meets(rects, after[0]), c.LitChanges);
    EXPECT_EQ(bodies.Meets(rects, after[1]), c.TintedChanges);
  }
}

TEST(FrameLooks, AStillSceneKeepsItsLooksFrameAfterFrame) {
  // Nothing in an unchanged scene, a material of unknown kind included, asks to be drawn.
  TBodies bodies;
  TFrameDamage damage;
  damage.Next(bodies.View(), bodies.Looks());
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_TRUE(damage.Next(bodies.View(), bodies.Looks()).empty()) << "frame " << frame;
  }
}
