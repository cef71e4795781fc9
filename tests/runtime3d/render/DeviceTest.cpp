// The GL device on its own terms: start-up check, render targets, uploads done once, shader
// programs and their variables, failures, and the states objects ask for.

#include <QImage>
#include <QLabel>
#include <cmath>
#include <functional>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScopeGuard>
#include <QTest>

#include "RenderFixture.h"
#include "runtime3d/core/Exceptions.h"
#include "runtime3d/material/ShaderProgram.h"
#include "runtime3d/material/Texture.h"
#include "runtime3d/render/GLContext.h"
#include "runtime3d/render/GLDevice.h"
#include "tests/runtime3d/render/ManualFrameClock.h"

using namespace rt3d;
using namespace rt3d::test;

namespace {

constexpr int kCentre = ViewportScene::kSize / 2;

// A material made of test programs: a flat colour from a vec3 tint times a float level,
// both handed over as four-float values like every material variable.
class TTintMaterial : public IMaterial {
 public:
  // Each program gets a file name, and the failure messages expected below quote those names
  // ('tint.fvs', 'tint.fps').
  TTintMaterial(std::string vertexSource, std::string pixelSource)
      : FVertex("tint.fvs", TShaderKind::Vertex, std::move(vertexSource)),
        FPixel("tint.fps", TShaderKind::Pixel, std::move(pixelSource)) {}

  void Apply(TContext3D& context) override {
    context.SetShaders(&FVertex, &FPixel);
    // Both variables go over as four floats. The 99s are padding that a vec3 uniform (Tint) or a
    // float uniform (Level) must ignore; if any of them leaked into the shader, the colour checked
    // in the uniform test would be far off.
    context.SetShaderVariable("Tint", TVector3D{1, 0.5f, 0.25f, 99});
    context.SetShaderVariable("Level", TVector3D{0.8f, 99, 99, 99});
  }
  void Reset(TContext3D&) override {}
  std::string_view MatrixVariable(TMaterialMatrix which) const override {
    // Only the model-view-projection matrix is named, and every other matrix gets an empty name.
    // The shaders declare _MVPMatrix, _Tint and _Level, with a leading underscore the names given
    // here lack.
    return which == TMaterialMatrix::ModelViewProjection ? "MVPMatrix" : "";
  }

 private:
  TShaderProgram FVertex;
  TShaderProgram FPixel;
};

// With REMAP_DEPTH defined, clip z in 0..w is stretched to -w..w. For example, z = 0.5w becomes 0
// and z = w stays w.
const char* const kTintVertex = R"(#version 330 core
layout(location = 0) in vec3 a_Position;
uniform mat4 _MVPMatrix;
void main() {
  gl_Position = _MVPMatrix * vec4(a_Position, 1.0);
#ifdef REMAP_DEPTH
  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
#endif
}
)";

// The output is the tint scaled by the level, written opaque.
const char* const kTintPixel = R"(#version 330 core
uniform vec3 _Tint;
uniform float _Level;
out vec4 o_Color;
void main() { o_Color = vec4(_Tint * _Level, 1.0); }
)";

// A sphere drawn with a material of its own instead of a material source's.
class TTintedSphere : public TSphere {
 public:
  // 50 by 50 subdivisions at size 10 give a round body large enough to cover the centre pixel but
  // not the corners.
  explicit TTintedSphere(IMaterial* material) : FMaterial(material) {
    SetSubdivisionsAxes(50);
    SetSubdivisionsHeight(50);
    SetSize(10, 10, 10);
  }
  // The sphere draws with the material it was given and does not own it.
  IMaterial* RenderingMaterial() const override { return FMaterial; }

 private:
  IMaterial* FMaterial;
};

// Gives the tests the GL device behind a view, so they can read its upload counters, buffer
// handles and cached records.
TGLContext& Device(TViewport3D& viewport) {
  auto* device = dynamic_cast<TGLContext*>(viewport.FitContext());
  EXPECT_TRUE(device != nullptr);
  return *device;
}

}  // namespace

TEST(GLDevice, StartUpCheckFindsAnOpenGL33CoreDevice) {
  // An empty message means the start-up check found a usable device.
  EXPECT_EQ(CheckOpenGLDevice().Message().toStdString(), "");
  EXPECT_EQ(CannotCreateDeviceMessage().toStdString(),
            "Cannot create OpenGL 3.3 device for 'TGLContext'.");
}

TEST(GLDevice, RoundsScaledSizesHalfToEven) {
  struct {
    double logical, scale;
    int pixels;
  } cases[] = {{1536, 1.25, 1920}, {864, 1.25, 1080}, {101, 1.5, 152},  {103, 1.5, 154},
               {201, 1.25, 251},   {322, 1.25, 402},  {130, 1.25, 162}, {100, 1, 100},
               {0.4, 1, 0},        {99.6, 1, 100}};
  // Each product lands on a .5 or a fraction. For example, 101 x 1.5 = 151.5 rounds up to the even
  // 152, while 103 x 1.5 = 154.5 rounds down to the even 154. Likewise 322 x 1.25 = 402.5 gives
  // 402, and 130 x 1.25 = 162.5 gives 162.
  for (const auto& c : cases) {
    EXPECT_EQ(RoundHalfEven(c.logical * c.scale), c.pixels) << c.logical << " x " << c.scale;
  }
  // Width 103 x 1.5 = 154.5 and height 101 x 1.5 = 151.5 round to even in opposite directions, so
  // a swapped axis would show.
  EXPECT_EQ(DevicePixelSize(QSizeF(103, 101), 1.5), QSize(154, 152));
}

TEST_F(ViewportScene, RenderTargetTakesTheSampleCountAskedForWhenTheDeviceHasIt) {
  viewport->makeCurrent();
  GLint maxSamples = 1;
  // The query needs the view's GL context current, hence the makeCurrent and doneCurrent around
  // it.
  QOpenGLContext::currentContext()->functions()->glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  viewport->doneCurrent();
  // The driver may give more samples than asked, never fewer than it can.
  const struct {
    TMultisample asked;
    int least, most;
  } cases[] = {{TMultisample::None, 1, 1},
               {TMultisample::TwoSamples, std::min(2, int(maxSamples)), int(maxSamples)},
               {TMultisample::FourSamples, std::min(4, int(maxSamples)), int(maxSamples)}};
  // The lower bound is the count asked for, capped by what the device offers. The upper bound is
  // kept at least 1 so a single-sample target always passes.
  for (const auto& c : cases) {
    viewport->SetMultisample(c.asked);
    // Grabbing draws a frame, which makes the view build its render target at the new sample count
    // before it is read.
    viewport->grabFramebuffer();
    EXPECT_GE(viewport->RenderTargetSamples(), c.least) << int(c.asked);
    EXPECT_LE(viewport->RenderTargetSamples(), std::max(1, c.most)) << int(c.asked);
  }
}

TEST_F(ViewportScene, MeshIsUploadedOnceAndAgainOnlyWhenItChanges) {
  TSphere* body = AddSphere(5);
  TGLContext& device = Device(*viewport);
  Render();
  // The first frame uploads the new mesh. Every count after this is compared against that
  // baseline.
  const auto afterFirst = device.BufferUploadCount();
  Render();
  Render();
  // The on-screen path must reuse the uploaded buffers too.
  viewport->grabFramebuffer();
  EXPECT_EQ(device.BufferUploadCount(), afterFirst) << "unchanged mesh drawn again";
  body->SetSubdivisionsAxes(20);
  const QImage image = Render();
  // A new subdivision count rebuilds the mesh, so both the vertex buffer and the index buffer go
  // up again: two uploads.
  EXPECT_EQ(device.BufferUploadCount(), afterFirst + 2) << "vertices and indices again";
  EXPECT_TRUE(Near(PixelAt(image, kCentre, kCentre), {255, 0, 0, 255}, 0));
}

TEST_F(ViewportScene, AMeshEditUploadsOnlyTheBufferItChanged) {
  TSphere* body = AddSphere(5);
  // Its mesh has a different subdivision count, so assigning it replaces both of the body's
  // buffers.
  TSphere other;  // never drawn: only its mesh is taken
  other.SetSubdivisionsAxes(20);
  TGLContext& device = Device(*viewport);
  Render();
  const struct {
    const char* what;
    std::function<void()> change;
    std::uint64_t uploads;
  } cases[] = {
      {"nothing", [] {}, 0},
      {"a normal",
       [&] {
         body->Data().VertexBuffer().SetNormal(0, {0, 1, 0});
       },
       1},
      {"an index", [&] { body->Data().IndexBuffer().SetIndex(0, 1); }, 1},
      {"both", [&] { body->Data().Assign(other.Data()); }, 2},
  };
  // Each case is measured from its own starting count, so earlier cases do not add to later ones.
  for (const auto& c : cases) {
    const auto before = device.BufferUploadCount();
    c.change();
    Render();
    EXPECT_EQ(device.BufferUploadCount(), before + c.uploads) << c.what;
  }
}

TEST_F(ViewportScene, AMeshsBuffersAreFreedWhenItGoesAndANewMeshIsUploadedAfresh) {
  TSphere* body = AddSphere(5);
  TGLContext& device = Device(*viewport);
  Render();
  // A handle of 0 would mean the device holds no GL buffer for that buffer.
  const unsigned vertices = device.BufferHandle(body->Data().VertexBuffer());
  const unsigned indices = device.BufferHandle(body->Data().IndexBuffer());
  ASSERT_NE(vertices, 0u);
  ASSERT_NE(indices, 0u);
  const std::size_t held = device.CachedBufferCount();
  // Deleting the body drops the two records (vertices and indices) right away, even though no GL
  // context is current at this point.
  delete body;
  EXPECT_EQ(device.CachedBufferCount(), held - 2) << "the records go with the mesh";
  // The GL buffers are freed by the next frame, the GL context being current then.
  EXPECT_TRUE(Near(PixelAt(Render(), kCentre, kCentre), {0, 0, 0, 0}, 0)) << "nothing drawn";
  // glIsBuffer needs the context current. After the frame both names must be gone.
  viewport->makeCurrent();
  QOpenGLFunctions& gl = *QOpenGLContext::currentContext()->functions();
  EXPECT_FALSE(gl.glIsBuffer(vertices));
  EXPECT_FALSE(gl.glIsBuffer(indices));
  viewport->doneCurrent();

  // A new mesh, wherever it is allocated, is never taken for the one that went.
  const auto uploads = device.BufferUploadCount();
  // The new sphere may be allocated where the deleted one was. The two uploads expected below show
  // it gets buffers of its own rather than stale records.
  AddSphere(5);
  EXPECT_TRUE(Near(PixelAt(Render(), kCentre, kCentre), {255, 0, 0, 255}, 0));
  EXPECT_EQ(device.BufferUploadCount(), uploads + 2);
}

TEST_F(ViewportScene, TextureIsUploadedOnceThenItsPixelsAreDropped) {
  // The material's own texture is black, so seeing (30, 60, 90) proves the texture assigned below
  // is the one drawn.
  TTextureMaterialSource* material = TextureMaterial(SolidImage(qRgb(0, 0, 0)));
  TTexture texture;
  texture.SetPixels(SolidImage(qRgb(30, 60, 90)));
  int reloads = 0;
  // The reloader counts decodes. Once the pixels are dropped after upload, any further use of them
  // would call it.
  texture.SetReloader([&] {
    ++reloads;
    return SolidImage(qRgb(30, 60, 90));
  });
  material->TextureMaterial().Texture = &texture;
  AddSphere(5)->SetMaterialSource(material);

  EXPECT_TRUE(Near(PixelAt(Render(), kCentre, kCentre), {30, 60, 90, 255}, 0));
  EXPECT_FALSE(texture.HasPixels()) << "the device keeps no decoded copy";
  EXPECT_NE(viewport->TextureOnDevice(texture).Handle, 0u);
  Render();
  EXPECT_EQ(reloads, 0) << "an uploaded texture is not decoded again";

  // Setting new pixels must reach the device again, even though the earlier pixels were dropped.
  texture.SetPixels(SolidImage(qRgb(200, 100, 0)));
  EXPECT_TRUE(Near(PixelAt(Render(), kCentre, kCentre), {200, 100, 0, 255}, 0))
      << "replaced pixels show in the next frame";
  // The texture outlives the view, so destroying the device must let go of it.
  viewport.reset();
  EXPECT_FALSE(texture.IsHeld()) << "a freed device holds the texture no longer";
}

TEST_F(ViewportScene, TextureFreedBeforeTheDeviceGivesItsObjectBack) {
  auto texture = std::make_unique<TTexture>();
  texture->SetPixels(SolidImage(qRgb(30, 60, 90)));
  TTextureMaterialSource* material = TextureMaterial(SolidImage(qRgb(0, 0, 0)));
  material->TextureMaterial().Texture = texture.get();
  TSphere* body = AddSphere(5);
  body->SetMaterialSource(material);
  Render();
  const GLuint name = viewport->TextureOnDevice(*texture).Handle;
  ASSERT_NE(name, 0u);
  // The material stops pointing at the texture before the texture is freed, so the next frame does
  // not reach it. That frame, with the context current, is expected to delete the GL texture.
  material->TextureMaterial().Texture = nullptr;
  texture.reset();
  Render();
  viewport->makeCurrent();
  EXPECT_FALSE(QOpenGLContext::currentContext()->functions()->glIsTexture(name));
  viewport->doneCurrent();
}

TEST_F(ViewportScene, FourFloatValuesReachFloatAndVec3UniformsAndMatricesPlaceTheMesh) {
  TTintMaterial material(kTintVertex, kTintPixel);
  viewport->Root()->AddObject(new TTintedSphere(&material));
  const QImage image = Render();
  // (1, 0.5, 0.25) x 0.8
  EXPECT_TRUE(Near(PixelAt(image, kCentre, kCentre), {204, 102, 51, 255}, 1));
  // The corner lies outside the body and keeps the cleared transparent black.
  EXPECT_TRUE(Near(PixelAt(image, 2, 2), {0, 0, 0, 0}, 0));
  EXPECT_TRUE(NothingReported());
}

TEST_F(ViewportScene, ProgramWithoutSourceRaisesOnceAndItsDrawsAreSkipped) {
  // An empty vertex source cannot be compiled, so the off-screen render is expected to throw
  // ECannotFindShader.
  TTintMaterial material("", kTintPixel);
  viewport->Root()->AddObject(new TTintedSphere(&material));
  try {
    Render();
    ADD_FAILURE() << "no exception";
  } catch (const ECannotFindShader& failure) {
    EXPECT_STREQ(failure.what(), "Cannot find a suitable shader for 'tint.fvs'.");
  }
  // The screenshot state was restored: the next one works and draws nothing of the body.
  EXPECT_TRUE(Near(PixelAt(Render(), kCentre, kCentre), {0, 0, 0, 0}, 0));
}

TEST_F(ViewportScene, ProgramThatDoesNotCompileReportsTheDriversLog) {
  TTintMaterial material(kTintVertex, "#version 330 core\nvoid main() { nonsense; }\n");
  viewport->Root()->AddObject(new TTintedSphere(&material));
  try {
    Render();
    ADD_FAILURE() << "no exception";
  } catch (const EContext3DException& failure) {
    const std::string message = failure.what();
    // rfind with position 0 checks only for the prefix at the start. The driver's log after the
    // prefix varies by driver, so only its presence is checked.
    EXPECT_EQ(message.rfind("Cannot compile shader 'tint.fps': ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("Cannot compile shader 'tint.fps': ").size())
        << "the driver's log follows";
  }
  // The failed program is not compiled and reported again, so this render must not throw.
  EXPECT_NO_THROW(Render()) << "reported once";
}

TEST_F(ViewportScene, FailureInsideAFrameGoesToTheReporterAndTheFrameEnds) {
  TSphere* body = AddSphere(5);
  // The handler throws inside the frame, which is where the device's handling is exercised.
  body->OnRender = [](TTreeObject*, TContext3D&) { throw Exception("Rendering went wrong."); };
  // The on-screen frame runs inside Qt's composition and must not be unwound there.
  EXPECT_NO_THROW(viewport->grabFramebuffer());
  EXPECT_EQ(reporter.Failures, std::vector<std::string>{"Rendering went wrong."});
  // Any error re-raised later from the event loop would show up in the application's error list.
  QCoreApplication::processEvents();
  EXPECT_TRUE(TReportingApplication::Errors().empty()) << "nothing raised from the event loop";
  body->OnRender = nullptr;
  EXPECT_TRUE(Near(PixelAt(viewport->grabFramebuffer(), kCentre, kCentre), {255, 0, 0, 255}, 0))
      << "the next frame draws";
}

TEST_F(ViewportScene, AProgramThatDoesNotCompileInAFrameIsReportedOnce) {
  TTintMaterial material(kTintVertex, "#version 330 core\nvoid main() { nonsense; }\n");
  viewport->Root()->AddObject(new TTintedSphere(&material));
  // On the on-screen path the compile failure goes to the reporter rather than out of
  // grabFramebuffer.
  EXPECT_NO_THROW(viewport->grabFramebuffer());
  ASSERT_EQ(reporter.Failures.size(), 1u);
  EXPECT_EQ(reporter.Failures[0].rfind("Cannot compile shader 'tint.fps': ", 0), 0u)
      << reporter.Failures[0];
  viewport->grabFramebuffer();
  EXPECT_EQ(reporter.Failures.size(), 1u) << "reported once";
  // The failure must not also appear as a notice.
  EXPECT_TRUE(reporter.Notices.empty());
}

TEST_F(ViewportScene, OnScreenFrameComposesTheSamePictureWithoutReadBack) {
  AddSphere(5);
  // ARGB 0xFF00FF00 is opaque green for the background.
  viewport->SetColor(0xFF00FF00);
  const QImage onScreen = viewport->grabFramebuffer();
  ASSERT_EQ(onScreen.size(), QSize(kSize, kSize));
  EXPECT_TRUE(Near(PixelAt(onScreen, kCentre, kCentre), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(PixelAt(onScreen, 1, 1), {0, 255, 0, 255}, 0));
  // Checking both the top-left and bottom-right background pixels would catch a picture offset
  // within the widget.
  EXPECT_TRUE(Near(PixelAt(onScreen, kSize - 2, kSize - 2), {0, 255, 0, 255}, 0))
      << "the picture is not shifted inside the widget";
}

TEST_F(ViewportScene, ObjectStatesDecideDepthAndBlending) {
  // The far body is the near one's child, so it is drawn second.
  TSphere* nearBody = AddSphere(2, {0, 0, -4});
  nearBody->SetMaterialSource(TextureMaterial(SolidImage(qRgb(0, 200, 0))));
  TSphere* farBody = AddSphere(2, {0, 0, 8}, nearBody);
  farBody->SetMaterialSource(TextureMaterial(SolidImage(qRgb(0, 0, 200))));
  EXPECT_TRUE(Near(PixelAt(Render(), kCentre, kCentre), {0, 200, 0, 255}, 0));

  // No depth writes means no depth test either: drawn last, it covers the near body.
  farBody->SetZWrite(false);
  // With depth writes off the far body is drawn without depth testing, and because it is drawn
  // second it covers the near body.
  EXPECT_TRUE(Near(PixelAt(Render(), kCentre, kCentre), {0, 0, 200, 255}, 0)) << "ZWrite off";

  // Opaque draws without blending: the half-transparent output replaces what was there.
  farBody->SetOpacity(0.5f);
  // Half of the blue 200 over the green 200 gives (0, 100, 100), and the alpha stays 255.
  EXPECT_TRUE(Near(PixelAt(Render(), kCentre, kCentre), {0, 100, 100, 255}, 1))
      << "blended over the near body";
  farBody->SetOpaque(true);
  // With blending off, the premultiplied output replaces the pixel: blue 200 x 0.5 = 100 and alpha
  // 0.5 = 128.
  EXPECT_TRUE(Near(PixelAt(Render(), kCentre, kCentre), {0, 0, 100, 128}, 1)) << "Opaque";
}

// Run only in a child process whose driver offers less than OpenGL 3.3 (below).
TEST(GLDevice, DISABLED_OldDriverIsRefusedWithAMessage) {
  // The device's line, then what the system has and what to do about it.
  const QStringList lines = CheckOpenGLDevice().Message().split(u'\n');
  // The first line is the device's own message; the second describes the system and the remedy.
  ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
  EXPECT_EQ(lines[0].toStdString(), "Cannot create OpenGL 3.3 device for 'TGLContext'.");
  // A probe context reads the renderer string that the check's message is expected to quote.
  QOpenGLContext probe;
  QOffscreenSurface surface;
  surface.create();
  ASSERT_TRUE(probe.create() && probe.makeCurrent(&surface));
  const QString renderer = QString::fromLatin1(
      reinterpret_cast<const char*>(probe.functions()->glGetString(GL_RENDERER)));
  probe.doneCurrent();
  const QString expected = QStringLiteral("This system offers OpenGL %1 (%2).")
                               .arg(qEnvironmentVariable("MESA_GL_VERSION_OVERRIDE"), renderer);
  EXPECT_TRUE(lines[1].startsWith(expected)) << lines[1].toStdString() << "\nnot after\n"
                                             << expected.toStdString();
  EXPECT_TRUE(lines[1].endsWith(
      "Update or install the graphics driver; on a machine without a GPU, Mesa's software "
      "renderer gives OpenGL 4.5."))
      << lines[1].toStdString();
  // A view on such a driver says why and draws nothing, without failing.
  TViewport3D view;
  view.resize(100, 100);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  EXPECT_EQ(view.PrepareDevice().Message().toStdString(),
            "Cannot create OpenGL 3.3 device for 'TGLContext'.");
  view.grabFramebuffer();
  EXPECT_EQ(view.DeviceError().toStdString(), "Cannot create OpenGL 3.3 device for 'TGLContext'.");
  // With no device, no screenshot can be made, so an empty image is the result.
  EXPECT_TRUE(view.MakeScreenshot().isNull());
}

TEST(GLDevice, OldDriverIsRefusedWithAMessage) {
  // Mesa can be told to offer less than it has; other drivers cannot.
  QOpenGLContext probe;
  QOffscreenSurface surface;
  surface.create();
  ASSERT_TRUE(probe.create() && probe.makeCurrent(&surface));
  const QByteArray version =
      reinterpret_cast<const char*>(probe.functions()->glGetString(GL_VERSION));
  probe.doneCurrent();
  // Only Mesa honours the version override, so other drivers skip this test.
  if (!version.contains("Mesa")) GTEST_SKIP() << "needs Mesa to lower the GL version";
  // Both versions are below 3.3. Each runs the disabled test in a child process with the override
  // set.
  for (const char* version : {"3.0", "3.2"}) {
    EXPECT_TRUE(RunChildTest("GLDevice.DISABLED_OldDriverIsRefusedWithAMessage",
                             {{"MESA_GL_VERSION_OVERRIDE", version}}))
        << version;
  }
}

TEST_F(ViewportScene, DefaultCameraIsUsedUntilTheViewIsToldOtherwise) {
  TViewport3D fresh;
  EXPECT_TRUE(fresh.UsingDefaultCamera());
  EXPECT_EQ(fresh.ActiveCamera(), fresh.DefaultCamera());
  // The rig turns the default camera -20 degrees about X, 20 units from the origin: it looks
  // down on the scene from above (-Y is up on the screen).
  const TPoint3D eye = fresh.DefaultCamera()->AbsolutePosition().XYZ();
  // The rig places the eye 20 units from the origin.
  EXPECT_NEAR(Length(eye), 20, 1e-4);
  // std::acos(-1.0) is pi, so this is -20 sin(20°), about -6.84: the eye sits at negative Y, which
  // is up on screen.
  EXPECT_NEAR(eye.Y, -20 * std::sin(20 * std::acos(-1.0) / 180), 1e-3);

  // The fixture's own camera is active until the view is told to use the default one.
  EXPECT_EQ(viewport->ActiveCamera(), camera);
  viewport->SetUsingDefaultCamera(true);
  EXPECT_EQ(viewport->ActiveCamera(), viewport->DefaultCamera());
  AddSphere(2);
  // It looks at the origin.
  EXPECT_TRUE(Near(PixelAt(Render(), kCentre, kCentre), {255, 0, 0, 255}, 0));

  viewport->SetUsingDefaultCamera(false);
  // Freeing the camera clears the view's pointer, and the view falls back to its default camera.
  delete camera;
  EXPECT_EQ(viewport->Camera(), nullptr) << "a freed camera is forgotten";
  EXPECT_EQ(viewport->ActiveCamera(), viewport->DefaultCamera());
  EXPECT_FALSE(Render().isNull());
}

TEST_F(ViewportScene, ViewColourIsClearedPremultiplied) {
  // 0x80FF8000 has alpha 128, red 255, green 128 and blue 0. Premultiplied, red becomes 255 x
  // 128/255 = 128 and green 128 x 128/255 ≈ 64.
  viewport->SetColor(0x80FF8000);
  EXPECT_TRUE(Near(PixelAt(Render(), 5, 5), {128, 64, 0, 128}, 1));
}

TEST_F(ViewportScene, ResizedViewRendersAtItsNewSize) {
  AddSphere(1);
  viewport->SetColor(0xFF0000FF);
  // This first frame builds a render target at the old size, so the resize must rebuild it.
  viewport->grabFramebuffer();
  viewport->resize(260, 140);
  const QImage image = viewport->grabFramebuffer();
  ASSERT_EQ(image.size(), QSize(260, 140));
  EXPECT_EQ(viewport->RenderTargetSize(), QSize(260, 140));
  // (130, 70) is the middle of the 260 x 140 picture.
  EXPECT_TRUE(Near(PixelAt(image, 130, 70), {255, 0, 0, 255}, 0)) << "the body stays centred";
  EXPECT_TRUE(Near(PixelAt(image, 258, 138), {0, 0, 255, 255}, 0));
}

TEST_F(ViewportScene, ViewMovedToAnotherWindowKeepsItsDeviceAndTextures) {
  TTextureMaterialSource* material = TextureMaterial(SolidImage(qRgb(0, 0, 0)));
  TTexture texture;
  texture.SetPixels(SolidImage(qRgb(30, 60, 90)));
  int reloads = 0;
  texture.SetReloader([&] {
    ++reloads;
    return SolidImage(qRgb(30, 60, 90));
  });
  material->TextureMaterial().Texture = &texture;
  AddSphere(5)->SetMaterialSource(material);
  EXPECT_TRUE(Near(PixelAt(Render(), kCentre, kCentre), {30, 60, 90, 255}, 0));

  // The view's GL context is its own, not its window's: the device and what it holds stay.
  QWidget window;
  window.resize(kSize, kSize);
  // Reparenting moves the view into another window, which the view must survive with its device
  // intact.
  viewport->setParent(&window);
  viewport->setGeometry(0, 0, kSize, kSize);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(Near(PixelAt(Render(), kCentre, kCentre), {30, 60, 90, 255}, 0));
  // No reload means the texture uploaded earlier is still held on the device.
  EXPECT_EQ(reloads, 0) << "nothing decoded again";
  // The view is freed while the window still lives. Otherwise the window would delete its child,
  // and the fixture's pointer would delete it a second time.
  viewport.reset();
}

TEST_F(ViewportScene, ChildRepaintShowsTheLastFrameAgainAndSceneChangesDrawANewOne) {
  AddSphere(3);
  // Drawn over the view, not hiding it (an opaque child would keep the view's paints from
  // ever covering the whole view).
  auto* child = new QLabel(QStringLiteral("label"), viewport.get());
  // A small label covers only part of the view, so the view's own paint still covers the rest.
  child->setGeometry(10, 10, 30, 20);
  child->show();
  int frames = 0;
  QObject::connect(viewport.get(), &TViewport3D::FramePresented, [&] { ++frames; });
  {
    // Time moved by hand until every frame asked for while the scene was built is drawn,
    // painted and said to be on screen: nothing owed, nothing waiting, no paint unsaid.
    TManualFrameClock clock;
    // Frames are timed by the manual clock until the guard below puts the view back on its default
    // clock.
    viewport->SetFrameClock(&clock);
    const auto putBack = qScopeGuard([&] { viewport->SetFrameClock(nullptr); });
    int started = 0;
    const auto watch =
        QObject::connect(viewport.get(), &TViewport3D::FrameStarted, [&] { ++started; });
    // The scope guard disconnects the counter when the block ends, so later frames do not change a
    // variable that has gone.
    const auto disconnect = qScopeGuard([&] { QObject::disconnect(watch); });
    viewport->RequestWholeFrame();
    ASSERT_TRUE(QTest::qWaitFor([&] {
      // Each poll moves time by 20 ms. The wait ends only once every started frame has been
      // presented, nothing waits on the clock, and the view is idle.
      clock.Advance(20'000'000);  // a refresh period at 50 Hz
      return frames >= 1 && frames == started && !clock.AnyWaiting() &&
             viewport->FrameState() == TFrameState::Idle;
    })) << "a frame for the change";
  }
  // Frames counted after this point must come from the colour change alone.
  const int settled = frames;

  child->update();
  // Repainting the child paints the view under it from the kept picture, without drawing a new
  // frame.
  child->repaint();
  QCoreApplication::processEvents();
  EXPECT_EQ(viewport->FrameState(), TFrameState::Idle) << "a child's repaint asks for no frame";
  EXPECT_EQ(frames, settled);
  EXPECT_TRUE(Near(PixelAt(viewport->grab().toImage(), kCentre, kCentre), {255, 0, 0, 255}, 0))
      << "the whole view grabbed: the kept picture";
  // Even a paint of the whole view reuses the last frame rather than asking for a new one.
  viewport->update();  // the whole view
  QCoreApplication::processEvents();
  EXPECT_EQ(viewport->FrameState(), TFrameState::Idle) << "a repaint of it asks for no frame";
  EXPECT_EQ(frames, settled);

  // Changing the colour is a scene change, so the view draws a new frame. It runs on the real
  // clock here, hence the 5 s wait.
  viewport->SetColor(0xFF0000FF);
  EXPECT_TRUE(QTest::qWaitFor([&] { return frames == settled + 1; }, 5000))
      << "a change draws anew";
}
