/*
 * Helpers behind the render tests. An application object stores messages from exceptions that
 * escape event handlers, and pixel helpers read, compare and describe image differences.
 * RunChildTest reruns this executable to run one disabled test under extra environment variables.
 * ViewportScene::SetUp builds a shown 200×200 view from `options` with a camera at z = -15 and
 * waits for its first presented frame. Only after that may AddSphere, AddLight and the material
 * helpers be used, since they reach into `viewport`. TearDown destroys the view before the
 * material sources it was given.
 */
#include "RenderFixture.h"

#include <cstdlib>
#include <exception>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "runtime3d/core/Control3D.h"

namespace rt3d::test {

bool TReportingApplication::notify(QObject* receiver, QEvent* event) {
  try {
    // Any std::exception from a handler is caught here; its message is stored and the event
    // reported as not handled.
    return QApplication::notify(receiver, event);
  } catch (const std::exception& failure) {
    Errors().push_back(failure.what());
  }
  return false;
}

std::vector<std::string>& TReportingApplication::Errors() {
  // A function-local static: one list for the process, made on first use; ViewportScene::SetUp
  // clears it so each test sees only its own errors.
  static std::vector<std::string> errors;
  return errors;
}

TRgba PixelAt(const QImage& image, int x, int y) {
  const QRgb p = image.pixel(x, y);
  return {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
}

std::string ToString(const TRgba& c) {
  return "(" + std::to_string(c.R) + ", " + std::to_string(c.G) + ", " + std::to_string(c.B) +
         ", " + std::to_string(c.A) + ")";
}

::testing::AssertionResult Near(const TRgba& actual, const TRgba& expected, int tolerance) {
  // Tolerance 0 demands an exact match; with 8, (40, 48, 64, 255) is near (32, 48, 64, 255).
  const bool near = std::abs(actual.R - expected.R) <= tolerance &&
                    std::abs(actual.G - expected.G) <= tolerance &&
                    std::abs(actual.B - expected.B) <= tolerance &&
                    std::abs(actual.A - expected.A) <= tolerance;
  if (near) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel " << ToString(actual) << ", expected "
                                       << ToString(expected) << " +-" << tolerance;
}

::testing::AssertionResult RunChildTest(const char* testName,
                                        const std::vector<std::pair<QString, QString>>& env) {
  QProcess child;
  // Starts from the parent's environment so display settings carry over; the given pairs add to or
  // override it.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : env) environment.insert(name, value);
  child.setProcessEnvironment(environment);
  // Merged so that the failure message carries everything the child printed.
  child.setProcessChannelMode(QProcess::MergedChannels);
  // Reruns this same binary, filtered to the one test; the disabled flag is needed because
  // child-only tests are named DISABLED_.
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_also_run_disabled_tests", QString("--gtest_filter=") + testName});
  // Two minutes before the child counts as hung.
  if (!child.waitForFinished(120000)) return ::testing::AssertionFailure() << "child hung";
  const QString output = QString::fromLocal8Bit(child.readAll());
  // gtest's "1 test" summary is required as well as exit code 0, so that a filter that matched no
  // test does not count as a pass.
  if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
      output.contains("[  PASSED  ] 1 test")) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << output.toStdString();
}

QImage SolidImage(QRgb color, int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

QImage SteadyScreen(const QWidget& widget) {
  // Global screen coordinates of the widget; grabWindow with window 0 grabs that rectangle of the
  // whole screen.
  const QRect place(widget.mapToGlobal(QPoint(0, 0)), widget.size());
  QImage last;
  // Up to 50 grabs 40 ms apart, about two seconds; the first grab equal to the one before it is
  // taken as settled.
  for (int i = 0; i < 50; ++i) {
    QTest::qWait(40);
    QImage now = QGuiApplication::primaryScreen()
                     ->grabWindow(0, place.x(), place.y(), place.width(), place.height())
                     .toImage()
                     .convertToFormat(QImage::Format_RGB32);
    if (!last.isNull() && now == last) return now;
    last = std::move(now);
  }
  ADD_FAILURE() << "the screen never settled";
  // The last grab still goes back so the caller's comparison can show what was there.
  return last;
}

std::string Differences(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return "sizes differ";
  int count = 0;
  std::string first;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) == b.pixel(x, y)) continue;
      // Only the first differing pixel is described; the rest are just counted.
      if (count++ == 0) {
        first = ", the first at (" + std::to_string(x) + ", " + std::to_string(y) +
                "): " + ToString(PixelAt(a, x, y)) + " against " + ToString(PixelAt(b, x, y));
      }
    }
  }
  // For example "3 pixels differ, the first at (5, 7): (…) against (…)"; empty when no pixel
  // differs.
  return count == 0 ? std::string() : std::to_string(count) + " pixels differ" + first;
}

void ViewportScene::SetUp() {
  // Errors and reports from an earlier test or an earlier SetUp must not count against this one.
  TReportingApplication::Errors().clear();
  reporter = {};
  // The view is made from `options` here, so a subclass sets options.Presentation before calling
  // SetUp.
  viewport = std::make_unique<TViewport3D>(options);
  viewport->resize(kSize, kSize);
  camera = new TCamera("Camera");
  viewport->Root()->AddObject(camera);
  camera->Position().SetPoint({0, 0, -15});
  viewport->SetCamera(camera);
  // Makes the view draw through this camera at z = -15.
  viewport->SetUsingDefaultCamera(false);
  viewport->SetColor(kNoColor);
  // Made before show(), because showing the view already asks for the first frame.
  QSignalSpy presented(viewport.get(), &TViewport3D::FramePresented);
  viewport->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(viewport.get()));
  // The paint that shows the view asks for its first frame, which makes the device.
  ASSERT_TRUE(!presented.isEmpty() || presented.wait(5000)) << "no first frame";
  ASSERT_TRUE(viewport->DeviceError().isEmpty()) << viewport->DeviceError().toStdString();
}

bool ViewportScene::NothingReported() const {
  return TReportingApplication::Errors().empty() && reporter.Failures.empty();
}

void ViewportScene::TearDown() {
  // The view goes first; the material sources it was given are kept until after it is gone.
  viewport.reset();
  sources.clear();
}

TSphere* ViewportScene::AddSphere(float radius, const TPoint3D& position, TTreeObject* parent) {
  auto* sphere = new TSphere();
  sphere->SetSubdivisionsAxes(50);
  sphere->SetSubdivisionsHeight(50);
  // SetSize takes the diameter: radius 4 gives 8 on each axis.
  sphere->SetSize(2 * radius, 2 * radius, 2 * radius);
  sphere->Position().SetPoint(position);
  (parent ? parent : viewport->Root())->AddObject(sphere);
  return sphere;
}

TLight* ViewportScene::AddLight(float turnY) {
  auto* rig = new TDummy("LightRig");
  viewport->Root()->AddObject(rig);
  auto* light = new TLight("Light");
  rig->AddObject(light);
  light->Position().SetPoint({0, 0, -30});
  // Turning the rig about Y swings the light around the origin at a distance of 30.
  rig->RotationAngle().SetY(turnY);
  return light;
}

TLightMaterialSource* ViewportScene::LitMaterial(QRgb textureColor) {
  auto source = std::make_unique<TLightMaterialSource>();
  source->SetDiffuse(0xFFA4A4A4);
  source->SetAmbient(0xFF585858);
  source->SetEmissive(kNoColor);
  source->SetSpecular(kNoColor);
  source->SetShininess(30);
  // A 16×16 texture of one opaque colour.
  source->Texture().Assign(SolidImage(textureColor));
  auto* result = source.get();
  // The fixture keeps the source; the returned pointer is valid until TearDown.
  sources.push_back(std::move(source));
  return result;
}

TTextureMaterialSource* ViewportScene::TextureMaterial(const QImage& image) {
  auto source = std::make_unique<TTextureMaterialSource>();
  source->Texture().Assign(image);
  auto* result = source.get();
  sources.push_back(std::move(source));
  return result;
}

QImage ViewportScene::Render() {
  QImage image = viewport->MakeScreenshot();
  // MakeScreenshot gives a null image when asked for inside a frame.
  EXPECT_FALSE(image.isNull()) << "the view rendered nothing";
  return image;
}

}  // namespace rt3d::test
