// MakeScreenshot: a fresh render at device-pixel size with the view's visible 2D children
// over it.

#include <QLabel>
#include <QScreen>
#include <QTest>

#include "RenderFixture.h"
#include "tests/Wayland.h"

using namespace rt3d;
using namespace rt3d::test;

namespace {

QWidget* SolidChild(QWidget* parent, const QRect& geometry, QColor color) {
  auto* child = new QWidget(parent);
  child->setGeometry(geometry);
  child->setAutoFillBackground(true);
  QPalette palette = child->palette();
  palette.setColor(QPalette::Window, color);
  child->setPalette(palette);
  child->show();
  return child;
}

}  // namespace

TEST_F(ViewportScene, ScreenshotHasTheViewsDevicePixelSize) {
  viewport->resize(201, 101);
  const QImage image = Render();
  EXPECT_EQ(image.size(), QSize(201, 101));
  EXPECT_EQ(image.devicePixelRatio(), 1.0);
  EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(viewport->FitContext()->Width(), 201) << "picking uses the same pixel size";
}

TEST_F(ViewportScene, ScreenshotDrawsTheVisibleChildWidgetsOverThePicture) {
  AddSphere(5);
  SolidChild(viewport.get(), QRect(90, 10, 20, 20), Qt::blue);
  QWidget* hidden = SolidChild(viewport.get(), QRect(90, 90, 20, 20), Qt::green);
  hidden->hide();
  auto* label = new QLabel(viewport.get());
  label->setGeometry(10, 80, 60, 40);  // transparent where it has no text
  label->show();
  const QImage image = Render();
  EXPECT_TRUE(Near(PixelAt(image, 100, 20), {0, 0, 255, 255}, 0)) << "visible child";
  EXPECT_TRUE(Near(PixelAt(image, 100, 100), {255, 0, 0, 255}, 0)) << "hidden child left out";
  EXPECT_TRUE(Near(PixelAt(image, 60, 100), {255, 0, 0, 255}, 0))
      << "a child without a background leaves the picture";
}

TEST_F(ViewportScene, ScreenshotAskedForInsideAFrameGivesNothing) {
  TSphere* body = AddSphere(5);
  QImage inside;
  body->OnRender = [&](TTreeObject*, TContext3D&) { inside = viewport->MakeScreenshot(); };
  Render();
  EXPECT_TRUE(inside.isNull());
  body->OnRender = nullptr;
  EXPECT_FALSE(Render().isNull()) << "and the next one works";
}

// Run only in a child process started with a display scale of 1.25 (below).
TEST_F(ViewportScene, DISABLED_ScreenshotAtScale125) {
  ASSERT_EQ(viewport->devicePixelRatioF(), 1.25);
  viewport->resize(322, 130);
  AddSphere(2);
  SolidChild(viewport.get(), QRect(8, 8, 16, 16), Qt::blue);
  const QImage image = Render();
  // 402.5 and 162.5 pixels: halves go to the even neighbour.
  EXPECT_EQ(image.size(), QSize(402, 162));
  EXPECT_EQ(image.devicePixelRatio(), 1.25);
  EXPECT_EQ(viewport->FitContext()->Width(), 402);
  EXPECT_TRUE(Near(PixelAt(image, 20, 20), {0, 0, 255, 255}, 0)) << "child at its scaled place";
  EXPECT_TRUE(Near(PixelAt(image, 201, 81), {255, 0, 0, 255}, 0)) << "picture at full size";
}

TEST(ScaledDisplay, ScreenshotAtScale125HasTheRoundedDevicePixelSize) {
  EXPECT_TRUE(
      RunChildTest("ViewportScene.DISABLED_ScreenshotAtScale125", {{"QT_SCALE_FACTOR", "1.25"}}));
}

TEST_F(ViewportScene, TransparentViewShowsBlackInTheWindow) {
  SKIP_ON_WAYLAND("reads the window back from the X server's screen");
  // Color kNoColor leaves the uncovered pixels transparent; on screen the opaque window
  // shows black there, not stale or undefined pixels.
  AddSphere(1);
  viewport->RequestWholeFrame();  // adding an object asks for no frame by itself
  QImage shown;
  auto grab = [&] {
    shown = viewport->screen()
                ->grabWindow(viewport->winId())
                .toImage()
                .convertToFormat(QImage::Format_ARGB32);
    return shown.size() == QSize(kSize, kSize) && PixelAt(shown, 100, 100).R == 255;
  };
  // Wait until the frame with the body has reached the window.
  ASSERT_TRUE(QTest::qWaitFor(grab, 10000)) << "the frame never reached the window";
  EXPECT_TRUE(Near(PixelAt(shown, 100, 100), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(PixelAt(shown, 5, 5), {0, 0, 0, 255}, 0));
}
