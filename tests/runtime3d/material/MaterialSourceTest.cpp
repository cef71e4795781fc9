/*
 * Tests material sources, which expose a material and a bitmap, keep a list of attached shapes and
 * ask the viewport for a frame when the picture changes. A counting viewport measures repaints as
 * RequestFrame calls. Shapes attach the way the mesh library's do: as a shape and as a free-notify
 * listener. The Scene fixture puts shapes under a viewport root built on that viewport. The later
 * tests work on bare sources. They check that every change to what a material draws advances its
 * generation count, that textured materials report the texture they sample, and how ValidMaterial
 * treats null.
 */
#include <gtest/gtest.h>

#include "runtime3d/core/Control3D.h"
#include "runtime3d/core/ViewportRoot.h"
#include "runtime3d/material/MaterialSource.h"
#include "runtime3d/material/Texture.h"

using namespace rt3d;

namespace {

// Every method except RequestFrame is a no-op or an identity mapping, so the only effect a test
// can observe is the Redraws count.
class CountingViewport : public IViewport3D {
 public:
  TContext3D* FitContext() override { return nullptr; }
  TCamera* ActiveCamera() override { return nullptr; }
  void AddLight(TLight*) override {}
  void RemoveLight(TLight*) override {}
  TPointF ScreenToLocal(const TPointF& p) override { return p; }
  TPointF LocalToScreen(const TPointF& p) override { return p; }
  float SceneScale() override { return 1; }
  void RequestFrame() override { ++Redraws; }
  int Redraws = 0;
};

// A shape as the mesh library makes one: it attaches to its source and forgets it when the
// source goes away.
class Shape : public TControl3D {
 public:
  // Detaches from the old source on both of its lists before attaching to the new one. Otherwise
  // the old source would keep repainting this shape and notifying it when freed. Passing nullptr
  // only detaches, and passing the current source removes it and then adds it again.
  void SetSource(TMaterialSource* source) {
    if (FSource) {
      FSource->RemoveShape(this);
      FSource->RemoveFreeNotify(this);
    }
    FSource = source;
    if (FSource) {
      FSource->AddShape(this);
      FSource->AddFreeNotify(this);
    }
  }
  TMaterialSource* Source() const { return FSource; }

 protected:
  // Called when an object this shape registered with is destroyed. Clearing FSource means the
  // shape never calls into a freed source, which the test at 169 checks.
  void FreeNotification(TTreeObject* gone) override {
    if (gone == FSource) FSource = nullptr;
  }

 private:
  TMaterialSource* FSource = nullptr;
};

// The fill colour does not matter; the size does, because tests read the texture's size back after
// a reload.
QImage Opaque(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::darkGreen);
  return image;
}

// Fixture whose shapes hang under a root that reports to the counting viewport.
struct Scene : ::testing::Test {
  CountingViewport viewport;
  // Declared after viewport, so it is built after the viewport it points to and destroyed before
  // it.
  TViewportRoot root{&viewport};

  Shape* AddShape() {
    auto* shape = new Shape;
    root.AddObject(shape);
    // Zeroed so that any frame requested while adding the shape does not count against the test's
    // expectations.
    viewport.Redraws = 0;
    return shape;
  }
};

}  // namespace

// Two shapes share sky and one uses lit. One texture load on sky must request exactly one frame
// for each shape attached to sky: 2 here, and none for other.
TEST_F(Scene, TextureChangeRepaintsEveryShapeOfTheSource) {
  TTextureMaterialSource sky;
  TLightMaterialSource lit;
  Shape* a = AddShape();
  Shape* b = AddShape();
  Shape* other = AddShape();
  a->SetSource(&sky);
  b->SetSource(&sky);
  other->SetSource(&lit);

  sky.Texture().Assign(Opaque(4, 2));
  EXPECT_EQ(viewport.Redraws, 2) << "both shapes of the sky source repaint, the other not";
  ASSERT_NE(sky.Texture().Texture(), nullptr);
  // The loaded bitmap's texture is written into the source's texture material, and the material is
  // marked modified.
  EXPECT_EQ(sky.TextureMaterial().Texture, sky.Texture().Texture());
  EXPECT_TRUE(sky.Material()->Modified());

  viewport.Redraws = 0;
  // After b detaches, lit's only shape is other, so a load on lit gives 1.
  b->SetSource(nullptr);
  lit.Texture().Assign(Opaque(2, 1));
  EXPECT_EQ(viewport.Redraws, 1) << "a new image on a light source shows too";
  EXPECT_EQ(lit.LightMaterial().Texture, lit.Texture().Texture());
}

// Setters on a light source write straight into its light material and request no frame, so
// Redraws stays 0 throughout.
TEST_F(Scene, LightSourcePropertiesWriteTheMaterialWithoutRepaint) {
  TLightMaterialSource source;
  Shape* shape = AddShape();
  shape->SetSource(&source);
  // The material's own defaults show through the source.
  EXPECT_EQ(source.Diffuse(), kWhite);
  // The ambient and specular defaults are greys, with bytes 0x20 and 0x60 in each colour channel.
  EXPECT_EQ(source.Ambient(), 0xFF202020u);
  EXPECT_EQ(source.Specular(), 0xFF606060u);
  EXPECT_EQ(source.Emissive(), kNoColor);
  EXPECT_EQ(source.Shininess(), 30);
  EXPECT_EQ(source.LightMaterial().Texture, nullptr);

  source.SetDiffuse(0xFFA4A4A4);
  source.SetAmbient(0xFF585858);
  source.SetSpecular(kNoColor);
  source.SetEmissive(0xFF010203);
  source.SetShininess(12);
  const TLightMaterial& material = source.LightMaterial();
  EXPECT_EQ(material.Diffuse, 0xFFA4A4A4u);
  EXPECT_EQ(material.Ambient, 0xFF585858u);
  EXPECT_EQ(material.Specular, kNoColor);
  EXPECT_EQ(material.Emissive, 0xFF010203u);
  EXPECT_EQ(material.Shininess, 12);
  EXPECT_EQ(viewport.Redraws, 0);
}

// Clearing the bitmap removes the texture from the material but keeps the TTexture object. A later
// load refills that same object, and the new 2-pixel width shows through it.
TEST_F(Scene, EmptiedBitmapLeavesTheMaterialWithoutTexture) {
  TLightMaterialSource source;
  source.Texture().Assign(Opaque(8, 4));
  TTexture* texture = source.Texture().Texture();
  ASSERT_NE(texture, nullptr);
  source.Texture().Clear();
  EXPECT_TRUE(source.Texture().IsEmpty());
  EXPECT_EQ(source.LightMaterial().Texture, nullptr);
  // Loading again reuses the texture made the first time.
  source.Texture().Assign(Opaque(2, 2));
  EXPECT_EQ(source.Texture().Texture(), texture);
  EXPECT_EQ(source.LightMaterial().Texture, texture);
  EXPECT_EQ(texture->Width(), 2);
}

// Covers both orders of destruction. When the source dies first, the shape's FreeNotification
// clears its pointer. When a shape is deleted while still attached, the source drops it from
// Shapes, so the next load repaints only the remaining shape.
TEST_F(Scene, DestroyingEitherSideLeavesNoDanglingReference) {
  Shape* shape = AddShape();
  {
    TLightMaterialSource source;
    shape->SetSource(&source);
    ASSERT_EQ(source.Shapes().size(), 1u);
  }
  EXPECT_EQ(shape->Source(), nullptr) << "the shape forgets a source that went away";

  TTextureMaterialSource source;
  Shape* doomed = AddShape();
  doomed->SetSource(&source);
  shape->SetSource(&source);
  delete doomed;  // without detaching first
  ASSERT_EQ(source.Shapes().size(), 1u);
  EXPECT_EQ(source.Shapes()[0], shape);
  viewport.Redraws = 0;
  source.Texture().Assign(Opaque(1, 1));  // must not touch the freed shape
  EXPECT_EQ(viewport.Redraws, 1);
}

// The default colour is red. Setting an equal colour requests no frame; a different colour
// requests one and reaches the colour material.
TEST_F(Scene, ColourSourceRepaintsOnlyOnANewColour) {
  TColorMaterialSource source;
  AddShape()->SetSource(&source);
  EXPECT_EQ(source.Color(), kRed);
  source.SetColor(kRed);
  EXPECT_EQ(viewport.Redraws, 0) << "the same colour changes nothing";
  source.SetColor(kAqua);
  EXPECT_EQ(viewport.Redraws, 1);
  EXPECT_EQ(source.ColorMaterial().Color, kAqua);
}

// One material of each kind, and two textures to sample.
struct TMaterials {
  // One source of each material kind. The two textures are distinct objects, so swapping one for
  // the other is a real change.
  TLightMaterialSource lit;
  TTextureMaterialSource unlit;
  TColorMaterialSource flat;
  TTexture texture, other;

  // Grows whenever one of the generations does.
  std::uint64_t Generations() const {
    // Summing lets a single before/after comparison cover all three materials at once.
    return lit.Material()->Generation() + unlit.Material()->Generation() +
           flat.Material()->Generation();
  }
};

// Each case runs on a fresh TMaterials and says whether its change must move the summed
// generation.
TEST(MaterialGeneration, EveryChangeOfWhatItDrawsAdvancesItAndAHeldValueDoesNot) {
  struct TCase {
    const char* Name;
    void (*Change)(TMaterials&);
    bool Advances;
  } cases[] = {
      {"diffuse", [](TMaterials& m) { m.lit.SetDiffuse(0xFF102030); }, true},
      {"ambient", [](TMaterials& m) { m.lit.SetAmbient(0xFF102030); }, true},
      {"specular", [](TMaterials& m) { m.lit.SetSpecular(0xFF102030); }, true},
      {"emissive", [](TMaterials& m) { m.lit.SetEmissive(0xFF102030); }, true},
      {"shininess", [](TMaterials& m) { m.lit.SetShininess(5); }, true},
      {"lit texture swapped", [](TMaterials& m) { m.lit.LightMaterial().Texture = &m.other; },
       true},
      {"unlit texture swapped", [](TMaterials& m) { m.unlit.TextureMaterial().Texture = &m.other; },
       true},
      {"new image in the source's bitmap",
       [](TMaterials& m) { m.unlit.Texture().Assign(Opaque(3, 3)); }, true},
      {"colour", [](TMaterials& m) { m.flat.SetColor(kAqua); }, true},
      {"change reported", [](TMaterials& m) { m.flat.Material()->Change(); }, true},
      {"held values",
       [](TMaterials& m) {
         // Writing back the values already held must leave every generation where it was.
         m.lit.SetDiffuse(m.lit.Diffuse());
         m.lit.SetShininess(m.lit.Shininess());
         m.unlit.TextureMaterial().Texture = &m.texture;
         m.flat.SetColor(kRed);
       },
       false},
  };
  for (const TCase& c : cases) {
    TMaterials materials;
    // Gives the unlit material a texture to start with, so the swapped-texture case sees a real
    // change and the held-values case sees none.
    materials.unlit.TextureMaterial().Texture = &materials.texture;
    const std::uint64_t before = materials.Generations();
    c.Change(materials);
    EXPECT_EQ(materials.Generations() != before, c.Advances) << c.Name;
  }
}

TEST(MaterialGeneration, TexturedMaterialsNameTheTextureTheySample) {
  TMaterials materials;
  // A lit material samples nothing until its Texture is set; the colour material never samples a
  // texture.
  EXPECT_EQ(materials.lit.Material()->SampledTexture(), nullptr);
  materials.lit.LightMaterial().Texture = &materials.texture;
  materials.unlit.TextureMaterial().Texture = &materials.other;
  EXPECT_EQ(materials.lit.Material()->SampledTexture(), &materials.texture);
  EXPECT_EQ(materials.unlit.Material()->SampledTexture(), &materials.other);
  EXPECT_EQ(materials.flat.Material()->SampledTexture(), nullptr);
}

// Returns the source's own material, and nullptr for a null source.
TEST(ValidMaterial, IsTheSourcesMaterialOrNone) {
  TLightMaterialSource source;
  EXPECT_EQ(ValidMaterial(&source), source.Material());
  EXPECT_EQ(ValidMaterial(nullptr), nullptr);
}
