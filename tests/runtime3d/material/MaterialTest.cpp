/*
 * Drives the three materials' Apply against a recording context and checks the results. The checks
 * cover which vertex and pixel programs are chosen, which uniforms are set and in what order, how
 * enabled lights are packed into slots, and when flipped-sampling programs are used for render
 * targets. Further tests cover DrawWithMaterial's apply, matrices, draw, reset protocol and its
 * fallback, and the sharing of programs in each device's shader manager. A test fills a
 * RecordingContext's lights, opacity and camera, applies a material, and reads back Log, Find and
 * FindMatrix. The final tests parse the GLSL sources with regexes to check that each uniform a
 * program declares is one its material sets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <regex>
#include <set>

#include "runtime3d/core/Exceptions.h"
#include "runtime3d/material/Material.h"
#include "runtime3d/material/ShaderProgram.h"
#include "runtime3d/material/ShaderSources.h"
#include "runtime3d/material/Texture.h"
#include "tests/runtime3d/material/RecordingContext.h"

using namespace rt3d;
using rt3d::test::ExpectVectorNear;
using rt3d::test::RecordingContext;

namespace {

// The viewer's single light: white, directional, on the camera rig.
TLightDescription ViewerLight() {
  // Cut-off 180 and exponent 3 show up in slot 0's Opts as {1, -1, 3, 0}.
  TLightDescription light;
  light.Enabled = true;
  light.Color = kWhite;
  light.LightType = TLightType::Directional;
  light.SpotCutOff = 180;
  light.SpotExponent = 3;
  light.Position = {0, 0, -30};
  light.Direction = {0, 0, 1};
  return light;
}

// A light told apart from the others by its spot exponent.
TLightDescription NumberedLight(int number, bool enabled = true) {
  // The number goes into SpotExponent and Position.x, so Opts.z and Pos.x of a slot reveal which
  // light filled it. The default type and cut-off give Opts.x 1 and Opts.y -1.
  TLightDescription light;
  light.Enabled = enabled;
  light.SpotExponent = float(number);
  light.Position = {float(number), 0, 0};
  return light;
}

// Diffuse byte 0xA4 = 164 becomes 164/255 ≈ 0.6431373, and ambient 0x58 = 88 becomes ≈ 0.3450980.
// These are the figures the first test expects.
void MakeViewerMaterial(TLightMaterial& material) {
  material.Diffuse = 0xFFA4A4A4;
  material.Ambient = 0xFF585858;
  material.Emissive = kNoColor;
  material.Specular = kNoColor;
  material.Shininess = 30;
}

// Only the size matters here; a texture with pixels is what turns modulation on.
void SetPixelsOfSize(TTexture& texture, int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  texture.SetPixels(image);
}

}  // namespace

// --- The light material ------------------------------------------------------------------

TEST(LightMaterial, ViewerBodiesGetTheirShaderInputs) {
  RecordingContext context;
  context.Lights().push_back(ViewerLight());
  TMatrix3D camera;
  // The translation sits in the fourth row, and EyePos reads it back as {1, 2, -15, 1}.
  camera[3][0] = 1, camera[3][1] = 2, camera[3][2] = -15;
  context.SetCameraMatrix(camera);
  context.SetCurrentOpacity(1);
  TTexture texture;
  SetPixelsOfSize(texture, 4, 2);
  TLightMaterial material;
  MakeViewerMaterial(material);
  material.Texture = &texture;

  material.Apply(context);

  ASSERT_NE(context.VertexShader, nullptr);
  EXPECT_EQ(context.VertexShader->Name(), "gouraud2.fvs");
  EXPECT_EQ(context.PixelShader->Name(), "gouraud.fps");
  // Programs are set first, then the material vectors, the eye, the light slots, opacity and
  // modulation, with the texture last. One light selects the 2-slot program, so slot 1 exists but
  // stays empty.
  const std::vector<std::string> expectedLog = {
      "shaders",
      "vector MaterialDiffuse",
      "vector MaterialSpecular",
      "vector MaterialAmbient",
      "vector MaterialEmission",
      "vector MaterialOpts",
      "vector EyePos",
      "vector Lights[0].Opts",
      "vector Lights[0].Pos",
      "vector Lights[0].Dir",
      "vector Lights[0].Color",
      // The empty slot gets its type code only.
      "vector Lights[1].Opts",
      "vector Opacity",
      "vector Modulation",
      "texture texture0",
  };
  EXPECT_EQ(context.Log, expectedLog);

  const float grey = 0.6431373f, ambient = 0.3450980f;
  ExpectVectorNear(context.Find("MaterialDiffuse"), {grey, grey, grey, 1}, "diffuse");
  ExpectVectorNear(context.Find("MaterialAmbient"), {ambient, ambient, ambient, 1}, "ambient");
  ExpectVectorNear(context.Find("MaterialEmission"), {0, 0, 0, 0}, "emission");
  ExpectVectorNear(context.Find("MaterialSpecular"), {0, 0, 0, 0}, "specular");
  // Shininess travels in x, with the other components zero.
  ExpectVectorNear(context.Find("MaterialOpts"), {30, 0, 0, 0}, "shininess");
  ExpectVectorNear(context.Find("EyePos"), {1, 2, -15, 1}, "the view matrix's fourth row");
  ExpectVectorNear(context.Find("Lights[0].Opts"), {1, -1, 3, 0}, "slot 0 options");
  ExpectVectorNear(context.Find("Lights[0].Pos"), {0, 0, -30, 1}, "slot 0 position");
  ExpectVectorNear(context.Find("Lights[0].Dir"), {0, 0, 1, 1}, "slot 0 direction");
  ExpectVectorNear(context.Find("Lights[0].Color"), {1, 1, 1, 1}, "slot 0 colour");
  ExpectVectorNear(context.Find("Lights[1].Opts"), {0, 0, 0, 0}, "empty slot 1");
  ExpectVectorNear(context.Find("Opacity"), {1, 0, 0, 0}, "opacity");
  // 2 when a texture with pixels is present, 0 otherwise (see 477).
  ExpectVectorNear(context.Find("Modulation"), {2, 0, 0, 0}, "textured");
  EXPECT_EQ(context.BoundTexture, &texture);
  EXPECT_EQ(context.TextureUnit, 0);
}

// The vertex program follows the enabled light count: 0 selects nolight, 1–2 select gouraud2, 3–4
// select gouraud4, and 5 or more select gouraud8. Even a single light gets the 2-slot program.
// With 9 lights only 8 slots are filled.
TEST(LightMaterial, ProgramAndSlotsFollowTheEnabledLightCount) {
  struct Case {
    int lights;
    const char* program;
    int slotCount;
  };
  const Case cases[] = {
      {0, "nolight.fvs", 0},  {1, "gouraud2.fvs", 2}, {2, "gouraud2.fvs", 2},
      {3, "gouraud4.fvs", 4}, {4, "gouraud4.fvs", 4}, {5, "gouraud8.fvs", 8},
      {8, "gouraud8.fvs", 8}, {9, "gouraud8.fvs", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lights) + " enabled lights");
    RecordingContext context;
    for (int i = 0; i < c.lights; ++i) context.Lights().push_back(NumberedLight(i));
    TLightMaterial material;
    material.Apply(context);

    ASSERT_NE(context.VertexShader, nullptr);
    EXPECT_EQ(context.VertexShader->Name(), c.program);
    // For example, 9 lights give filled = 8, so slot 8 must be absent even though a ninth light
    // exists.
    const int filled = std::min(c.lights, 8);
    // Running one slot past the largest program also checks that no slot beyond the program's
    // count is ever written.
    for (int slot = 0; slot < 9; ++slot) {
      const std::string prefix = "Lights[" + std::to_string(slot) + "].";
      const auto opts = context.Find(prefix + "Opts");
      if (slot < filled) {
        // The s-th light fills slot s.
        ExpectVectorNear(opts, {1, -1, float(slot), 0}, prefix + "Opts");
        ExpectVectorNear(context.Find(prefix + "Pos"), {float(slot), 0, 0, 1}, prefix + "Pos");
      } else if (slot < c.slotCount) {
        ExpectVectorNear(opts, {0, 0, 0, 0}, prefix + "Opts of an empty slot");
        // An empty slot gets only its Opts, zeroed, which gives it type code 0.
        EXPECT_FALSE(context.Find(prefix + "Pos")) << "an empty slot keeps its other fields";
        EXPECT_FALSE(context.Find(prefix + "Color"));
      } else {
        EXPECT_FALSE(opts) << "the program has no " << prefix;
      }
    }
  }
}

// Disabled lights are skipped, and the first enabled light goes to slot 0 whatever its place in
// the list. Here that is light 11, at index 1.
TEST(LightMaterial, DisabledLightsTakeNoSlot) {
  RecordingContext context;
  context.Lights() = {NumberedLight(10, false), NumberedLight(11), NumberedLight(12, false)};
  TLightMaterial material;
  material.Apply(context);

  EXPECT_EQ(context.VertexShader->Name(), "gouraud2.fvs");
  ExpectVectorNear(context.Find("Lights[0].Opts"), {1, -1, 11, 0}, "the enabled light");
  ExpectVectorNear(context.Find("Lights[1].Opts"), {0, 0, 0, 0}, "nothing else is enabled");

  // Clears the recorded calls but keeps the programs and lights, so the second Apply is judged on
  // its own.
  context.Forget();
  context.Lights() = {NumberedLight(1, false), NumberedLight(2, false)};
  material.Apply(context);
  EXPECT_EQ(context.VertexShader->Name(), "nolight.fvs") << "no enabled light at all";
}

// Opts.x is the type code: directional 1, point 2, spot 3. Opts.y follows the cosine of the
// cut-off: 60 gives 0.5, 90 gives 0, 180 gives -1. Opts.z is the exponent and Opts.w is 0. Pos and
// Dir both get w = 1.
TEST(LightMaterial, LightRecordBecomesSlotValues) {
  struct Case {
    const char* name;
    TLightType type;
    float cutOff;
    float exponent;
    TVector3D opts;
  };
  const Case cases[] = {
      {"directional", TLightType::Directional, 180, 3, {1, -1, 3, 0}},
      {"point", TLightType::Point, 180, 0, {2, -1, 0, 0}},
      {"spot 60", TLightType::Spot, 60, 4, {3, 0.5f, 4, 0}},
      {"spot 90", TLightType::Spot, 90, 2, {3, 0, 2, 0}},
      // Cut-off 180 puts every point with c > -1 inside the cone.
      {"spot 180", TLightType::Spot, 180, 4, {3, -1, 4, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingContext context;
    TLightDescription light;
    light.LightType = c.type;
    light.SpotCutOff = c.cutOff;
    light.SpotExponent = c.exponent;
    // As ARGB this is alpha 0x80, red 0xFF, green 0x80, blue 0. It becomes the RGBA vector {1,
    // 128/255, 0, 128/255} checked below.
    light.Color = 0x80FF8000;
    light.Position = {1, 2, 3};
    light.Direction = {0, 2, 0};
    context.Lights().push_back(light);
    TLightMaterial material;
    material.Apply(context);

    ExpectVectorNear(context.Find("Lights[0].Opts"), c.opts, "Opts");
    ExpectVectorNear(context.Find("Lights[0].Pos"), {1, 2, 3, 1}, "Pos");
    // Not normalised: the direction carries the light's scale.
    ExpectVectorNear(context.Find("Lights[0].Dir"), {0, 2, 0, 1}, "Dir");
    ExpectVectorNear(context.Find("Lights[0].Color"), {1, 128 / 255.0f, 0, 128 / 255.0f}, "Color");
  }
}

// An empty texture is treated like no texture for modulation, which stays 0. The bound texture
// always matches the material's texture.
TEST(LightMaterial, ModulatesOnlyWithATextureThatHasPixels) {
  TTexture sized, empty;
  SetPixelsOfSize(sized, 3, 1);
  struct Case {
    const char* name;
    TTexture* texture;
    float modulation;
  };
  const Case cases[] = {
      {"no texture", nullptr, 0}, {"empty texture", &empty, 0}, {"texture 3x1", &sized, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingContext context;
    TLightMaterial material;
    material.Texture = c.texture;
    material.Apply(context);
    ExpectVectorNear(context.Find("Modulation"), {c.modulation, 0, 0, 0}, "Modulation");
    EXPECT_EQ(context.BoundTexture, c.texture);
  }
}

// The default light material has white diffuse, ambient 0x20 and specular 0x60 greys, emission of
// all zeros including alpha, and shininess 30. Opacity is copied from the context, not from the
// material.
TEST(LightMaterial, DefaultsAndOpacity) {
  RecordingContext context;
  context.SetCurrentOpacity(0.25f);
  TLightMaterial material;
  material.Apply(context);
  ExpectVectorNear(context.Find("MaterialDiffuse"), {1, 1, 1, 1}, "white diffuse");
  const float a = 0x20 / 255.0f, s = 0x60 / 255.0f;
  ExpectVectorNear(context.Find("MaterialAmbient"), {a, a, a, 1}, "dark ambient");
  ExpectVectorNear(context.Find("MaterialSpecular"), {s, s, s, 1}, "grey specular");
  ExpectVectorNear(context.Find("MaterialEmission"), {0, 0, 0, 0}, "no emission");
  ExpectVectorNear(context.Find("MaterialOpts"), {30, 0, 0, 0}, "shininess 30");
  ExpectVectorNear(context.Find("Opacity"), {0.25f, 0, 0, 0}, "the context's opacity");
}

// --- Flipped render targets --------------------------------------------------------------

TEST(Materials, FlippedSamplingOnlyForRenderTargetsOnFlippingDevices) {
  // image has pixels. target has only a size and is styled as a render target.
  TTexture image, target;
  SetPixelsOfSize(image, 2, 2);
  target.SetSize(2, 2);
  target.SetStyle(tsRenderTarget);
  struct Case {
    const char* name;
    TTexture* texture;
    bool deviceFlips;
    bool flipped;
  };
  // Flipped programs are chosen only when the device flips and the texture is a render target.
  // Both material kinds are checked on the same context.
  const Case cases[] = {
      {"image on a flipping device", &image, true, false},
      {"render target on a flipping device", &target, true, true},
      {"render target on a plain device", &target, false, false},
      {"no texture on a flipping device", nullptr, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingContext context;
    context.Flipped = c.deviceFlips;
    TLightMaterial lit;
    lit.Texture = c.texture;
    lit.Apply(context);
    EXPECT_EQ(context.PixelShader->Name(), c.flipped ? "gouraud_flip.fps" : "gouraud.fps");
    TTextureMaterial unlit;
    unlit.Texture = c.texture;
    unlit.Apply(context);
    EXPECT_EQ(context.PixelShader->Name(), c.flipped ? "texture_flip.fps" : "texture.fps");
  }
}

// --- Texture and colour materials ----------------------------------------------------------

TEST(TextureMaterial, ShowsItsTextureTimesOpacity) {
  // The texture material asks only for the MVP matrix; the empty names for the other two matrices
  // mean DrawWithMaterial sets nothing for them.
  RecordingContext context;
  context.SetCurrentOpacity(0.5f);
  TTexture texture;
  SetPixelsOfSize(texture, 2, 1);
  TTextureMaterial material;
  material.Texture = &texture;
  material.Apply(context);

  EXPECT_EQ(context.VertexShader->Name(), "texture.fvs");
  EXPECT_EQ(context.PixelShader->Name(), "texture.fps");
  EXPECT_EQ(context.BoundTexture, &texture);
  EXPECT_EQ(context.TextureName, "texture0");
  ExpectVectorNear(context.Find("Opacity"), {0.5f, 0, 0, 0}, "opacity");
  EXPECT_EQ(material.MatrixVariable(TMaterialMatrix::ModelViewProjection), "MVPMatrix");
  EXPECT_EQ(material.MatrixVariable(TMaterialMatrix::ModelView), "");
  EXPECT_EQ(material.MatrixVariable(TMaterialMatrix::ModelViewInverseTranspose), "");
}

// With nothing set, the colour material draws opaque red {1, 0, 0, 1}.
TEST(ColorMaterial, DefaultsToRed) {
  RecordingContext context;
  TColorMaterial material;
  material.Apply(context);
  EXPECT_EQ(context.VertexShader->Name(), "color.fvs");
  EXPECT_EQ(context.PixelShader->Name(), "color.fps");
  ExpectVectorNear(context.Find("MaterialColor"), {1, 0, 0, 1}, "opaque red");
}

// --- The draw protocol -------------------------------------------------------------------

namespace {

// Records its calls into the context's log so the order of the whole draw shows.
class LoggingMaterial : public IMaterial {
 public:
  // Lets each test choose which matrices the material asks for: unlit wants only MVP, lit wants MV
  // and MVIT as well. Apply and Reset only log, so the order of a whole draw can be read from one
  // list.
  explicit LoggingMaterial(bool lit) : FLit(lit) {}
  void Apply(TContext3D& context) override { Log(context, "apply"); }
  void Reset(TContext3D& context) override { Log(context, "reset"); }
  std::string_view MatrixVariable(TMaterialMatrix which) const override {
    if (which == TMaterialMatrix::ModelViewProjection) return "MVP";
    if (!FLit) return "";
    return which == TMaterialMatrix::ModelView ? "MV" : "MVIT";
  }

 private:
  // The cast assumes the context is a RecordingContext, which holds for every test that uses this
  // material.
  static void Log(TContext3D& context, const char* what) {
    static_cast<RecordingContext&>(context).Log.push_back(what);
  }
  bool FLit;
};

// Built so the three matrices in a draw differ from one another, which lets the tests tell them
// apart.
TMatrix3D SomeModelMatrix() {
  // Non-uniform scale, a turn and a shift: the inverse transpose differs from the matrix.
  TMatrix3D m = TMatrix3D::CreateScaling({2, 1, 0.5f});
  TMatrix3D turn = TQuaternion3D::Create({0, 1, 0}, 0.7).ToMatrix();
  return m * turn * TMatrix3D::CreateTranslation({3, -1, 4});
}

}  // namespace

// Expects the order apply, then MVP, then MV and MVIT for a lit material, then draw, then reset.
// The opacity passed in is left on the context, and MV is the model matrix without the camera even
// though a camera is set.
TEST(DrawWithMaterial, AppliesSetsMatricesDrawsAndResetsInThatOrder) {
  for (bool lit : {false, true}) {
    SCOPED_TRACE(lit ? "lit material" : "unlit material");
    RecordingContext context;
    context.SetSize(640, 480);
    TMatrix3D camera;
    camera[3][2] = -15;
    context.SetCameraMatrix(camera);
    context.SetMatrix(SomeModelMatrix());
    TColorMaterial fallback;
    LoggingMaterial material(lit);

    DrawWithMaterial(context, 0.75f, &material, fallback, [&] { context.Log.push_back("draw"); });

    std::vector<std::string> expected = {"apply", "matrix MVP"};
    if (lit) expected.insert(expected.end(), {"matrix MV", "matrix MVIT"});
    expected.insert(expected.end(), {"draw", "reset"});
    EXPECT_EQ(context.Log, expected);
    EXPECT_FLOAT_EQ(context.CurrentOpacity(), 0.75f);
    EXPECT_EQ(*context.FindMatrix("MVP"), context.CurrentModelViewProjectionMatrix());
    if (lit) {
      EXPECT_EQ(*context.FindMatrix("MV"), SomeModelMatrix()) << "no camera in it";
    }
  }
}

// A normal transformed by the plain model matrix would lose perpendicularity under the non-uniform
// scale. The inverse transpose keeps it.
TEST(DrawWithMaterial, InverseTransposeKeepsNormalsPerpendicular) {
  RecordingContext context;
  context.SetMatrix(SomeModelMatrix());
  TColorMaterial fallback;
  LoggingMaterial material(true);
  // A null draw callback is accepted; only the matrices set before the draw matter here.
  DrawWithMaterial(context, 1, &material, fallback, nullptr);
  const TMatrix3D model = SomeModelMatrix();
  const TMatrix3D normalMatrix = *context.FindMatrix("MVIT");

  // A surface with normal n contains the tangents t1, t2; after the model transform the
  // transformed normal must stay perpendicular to the transformed tangents.
  const TPoint3D n = Normalize({1, 1, 1});
  // Both lie in the surface: (1, -1, 0)·(1, 1, 1) = 0 and (0, 1, -1)·(1, 1, 1) = 0.
  const TPoint3D tangents[] = {{1, -1, 0}, {0, 1, -1}};
  const TPoint3D nOut = (TVector3D::Direction(n) * normalMatrix).XYZ();
  for (const TPoint3D& t : tangents) {
    const TPoint3D tOut = (TVector3D::Direction(t) * model).XYZ();
    EXPECT_NEAR(Dot(nOut, tOut), 0, 1e-5);
  }
  // A zero normal would pass both dot checks trivially, so its length is checked too.
  EXPECT_GT(Length(nOut), 0.1);
}

// A null material draws with the fallback colour material.
TEST(DrawWithMaterial, WithoutMaterialDrawsRedFadedByOpacity) {
  struct Case {
    float opacity;
    float alpha;
  };
  // Red's alpha byte is scaled, then the program multiplies by the opacity again.
  const Case cases[] = {{1, 1}, {1.5f, 1}, {0.5f, 127 / 255.0f}, {0, 0}, {-1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("opacity " + std::to_string(c.opacity));
    RecordingContext context;
    TColorMaterial fallback;
    DrawWithMaterial(context, c.opacity, nullptr, fallback, nullptr);
    ASSERT_NE(context.VertexShader, nullptr);
    EXPECT_EQ(context.VertexShader->Name(), "color.fvs");
    ExpectVectorNear(context.Find("MaterialColor"), {1, 0, 0, c.alpha}, "colour", 1e-6);
    ExpectVectorNear(context.Find("Opacity"), {c.opacity, 0, 0, 0}, "opacity");
    // The fallback gets its MVP under the colour material's own variable name, MVPMatrix.
    EXPECT_TRUE(context.FindMatrix("MVPMatrix").has_value());
  }
}

// --- Shader programs ---------------------------------------------------------------------

TEST(ShaderManager, SharesProgramsByNameKindAndSource) {
  // Programs are shared only when name, kind and source all match. Differing in just one of the
  // three, even by one space in the source, makes a new program, giving 4 in total.
  TShaderManager manager;
  TShaderProgram* a = manager.Register("x.fvs", TShaderKind::Vertex, "void main() {}");
  EXPECT_EQ(manager.Register("x.fvs", TShaderKind::Vertex, "void main() {}"), a);
  EXPECT_NE(manager.Register("x.fvs", TShaderKind::Pixel, "void main() {}"), a);
  EXPECT_NE(manager.Register("x.fvs", TShaderKind::Vertex, "void main() { }"), a);
  EXPECT_NE(manager.Register("y.fvs", TShaderKind::Vertex, "void main() {}"), a);
  EXPECT_EQ(manager.Programs().size(), 4u);
}

TEST(ShaderManager, MaterialsOfAKindShareTheProgramsOfOneDevice) {
  // A second light material on the same device reuses the first one's programs and registers
  // nothing new.
  RecordingContext device;
  device.Lights().push_back(ViewerLight());
  TLightMaterial a, b;
  a.Apply(device);
  TShaderProgram* const vertex = device.VertexShader;
  TShaderProgram* const pixel = device.PixelShader;
  b.Apply(device);
  EXPECT_EQ(device.VertexShader, vertex);
  EXPECT_EQ(device.PixelShader, pixel);
  EXPECT_EQ(device.Programs.Programs().size(), 7u) << "the material's programs, each once";
}

TEST(ShaderManager, AMaterialDrawnOnAnotherDeviceUsesThatDevicesPrograms) {
  // Programs belong to a device's manager. A material drawn on several devices must take each
  // device's own programs, even when a new device occupies a freed device's memory.
  TLightMaterial material;
  // One place in memory for each device in turn, as a gone device's place may be reused.
  std::optional<RecordingContext> device;
  const auto drawOnNewDevice = [&] {
    device.emplace();
    device->Lights().push_back(ViewerLight());
    material.Apply(*device);
  };
  drawOnNewDevice();
  const TShaderProgram* const onFirst = device->VertexShader;
  RecordingContext other;
  other.Lights().push_back(ViewerLight());
  material.Apply(other);
  ASSERT_NE(other.VertexShader, nullptr);
  // Each device gets its own program objects, so the second device's vertex program differs from
  // the first device's.
  EXPECT_NE(other.VertexShader, onFirst);
  EXPECT_EQ(other.Programs.Programs().size(), 7u);
  // Back to the first device: its programs again.
  material.Apply(*device);
  EXPECT_EQ(device->VertexShader, onFirst);
  // The device goes and a new one takes its place: programs of its own, never the gone
  // device's.
  drawOnNewDevice();
  EXPECT_EQ(device->Programs.Programs().size(), 7u);
  ASSERT_NE(device->VertexShader, nullptr);
  // The program in use belongs to the new device's own manager.
  EXPECT_EQ(device->VertexShader, device->Programs.Programs()[1].get());
}

TEST(ShaderManager, AContextWithoutProgramsCannotFindAShader) {
  // With no shader manager, Apply throws ECannotFindShader naming the vertex program and never
  // calls SetShaders, so VertexShader stays null.
  struct NoPrograms : RecordingContext {
    TShaderManager* ShaderPrograms() override { return nullptr; }
  } context;
  TColorMaterial material;
  try {
    material.Apply(context);
    FAIL() << "applied without programs";
  } catch (const ECannotFindShader& failure) {
    EXPECT_STREQ(failure.what(), "Cannot find a suitable shader for 'color.fvs'.");
  }
  EXPECT_EQ(context.VertexShader, nullptr);
}

TEST(ShaderProgram, VariableNamesBecomeUniformNames) {
  // Each dot-separated part gets an underscore prefix, so "Lights[7].Color" becomes
  // "_Lights[7]._Color".
  EXPECT_EQ(UniformName("MaterialDiffuse"), "_MaterialDiffuse");
  EXPECT_EQ(UniformName("texture0"), "_texture0");
  EXPECT_EQ(UniformName("Lights[7].Color"), "_Lights[7]._Color");
  EXPECT_EQ(CannotFindShaderMessage("gouraud2.fvs"),
            "Cannot find a suitable shader for 'gouraud2.fvs'.");
}

TEST(ShaderProgram, DepthRemapDefineFollowsTheVersionLine) {
  // The define must come right after the version line; rfind at position 0 tests whether the
  // string starts with that prefix. Every vertex program must test the define.
  const std::string remapped = WithDepthRemap(ShaderSource("texture.fvs"));
  EXPECT_EQ(remapped.rfind("#version 330 core\n#define REMAP_DEPTH\n", 0), 0u)
      << remapped.substr(0, 60);
  for (std::string_view name : ShaderProgramNames()) {
    if (!name.ends_with(".fvs")) continue;
    EXPECT_NE(ShaderSource(name).find("#ifdef REMAP_DEPTH"), std::string::npos)
        << name << " must honour the depth remap";
  }
}

namespace {

// Names holds the uniforms a source declares. LightSlots holds the value of its LIGHT_SLOTS
// define, or 0 if it has none.
struct TDeclaredUniforms {
  std::set<std::string> Names;  // without array suffix
  int LightSlots = 0;
};

TDeclaredUniforms DeclaredUniforms(const std::string& source) {
  TDeclaredUniforms result;
  // Matches "uniform type name;" with an optional bracketed size and captures only the name. So
  // "uniform Light _Lights[LIGHT_SLOTS];" records "_Lights".
  static const std::regex uniform(R"(uniform\s+\w+\s+(\w+)\s*(\[\s*\w+\s*\])?\s*;)");
  for (std::sregex_iterator it(source.begin(), source.end(), uniform), end; it != end; ++it) {
    result.Names.insert((*it)[1]);
  }
  static const std::regex slotCount(R"(#define LIGHT_SLOTS (\d+))");
  std::smatch match;
  // Only the first LIGHT_SLOTS define is read.
  if (std::regex_search(source, match, slotCount)) result.LightSlots = std::stoi(match[1]);
  return result;
}

}  // namespace

// The device finds uniforms by name: every uniform a program reads must be one the
// material sets, or it would read whatever was left there.
TEST(ShaderProgram, EveryUniformAProgramReadsIsSetByItsMaterial) {
  // kind selects an entry of the materials array at 804.
  struct Case {
    const char* name;
    int lights;
    int kind;  // 0 light material, 1 texture material, 2 colour material
  };
  const Case cases[] = {{"lit, no light", 0, 0},     {"lit, one light", 1, 0},
                        {"lit, three lights", 3, 0}, {"lit, six lights", 6, 0},
                        {"texture", 0, 1},           {"colour", 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingContext context;
    for (int i = 0; i < c.lights; ++i) context.Lights().push_back(NumberedLight(i));
    TTexture texture;
    SetPixelsOfSize(texture, 2, 2);
    TLightMaterial lit;
    lit.Texture = &texture;
    TTextureMaterial unlit;
    unlit.Texture = &texture;
    TColorMaterial colour;
    TMaterial* materials[] = {&lit, &unlit, &colour};
    // colour also serves as the fallback, which goes unused here because every entry of materials
    // is non-null.
    DrawWithMaterial(context, 1, materials[c.kind], colour, nullptr);

    // Collects every variable the context received, in the uniform form the shaders use, so
    // declared names can be looked up directly.
    std::set<std::string> set;
    for (const auto& v : context.Vectors) set.insert(UniformName(v.Name));
    for (const auto& m : context.Matrices) set.insert(UniformName(m.Name));
    set.insert(UniformName(context.TextureName));
    for (TShaderProgram* program : {context.VertexShader, context.PixelShader}) {
      ASSERT_NE(program, nullptr);
      ASSERT_FALSE(program->Source().empty()) << program->Name();
      EXPECT_EQ(program->Source().rfind("#version 330 core\n", 0), 0u) << program->Name();
      const TDeclaredUniforms declared = DeclaredUniforms(program->Source());
      // Every vertex program must declare _MVPMatrix; pixel programs are exempt.
      EXPECT_TRUE(program->Kind() == TShaderKind::Pixel || declared.Names.count("_MVPMatrix"))
          << program->Name() << " places its vertices";
      for (const std::string& uniform : declared.Names) {
        // The light array is checked slot by slot through Opts alone, since an empty slot receives
        // only its Opts.
        if (uniform == "_Lights") {
          for (int slot = 0; slot < declared.LightSlots; ++slot) {
            EXPECT_TRUE(set.count("_Lights[" + std::to_string(slot) + "]._Opts"))
                << program->Name() << " reads slot " << slot;
          }
        } else {
          EXPECT_TRUE(set.count(uniform)) << program->Name() << " reads " << uniform;
        }
      }
    }
  }
}

TEST(ShaderProgram, LightProgramsHaveTheirSlotCounts) {
  // Each program's LIGHT_SLOTS define must match the number in its name.
  const std::pair<const char*, int> cases[] = {
      {"gouraud1.fvs", 1}, {"gouraud2.fvs", 2}, {"gouraud4.fvs", 4}, {"gouraud8.fvs", 8}};
  for (const auto& [name, slotCount] : cases) {
    const TDeclaredUniforms declared = DeclaredUniforms(ShaderSource(name));
    EXPECT_EQ(declared.LightSlots, slotCount) << name;
    EXPECT_TRUE(declared.Names.count("_Lights")) << name;
  }
  // An unknown program name gives an empty source, not a failure.
  EXPECT_TRUE(ShaderSource("no such program").empty());
}
