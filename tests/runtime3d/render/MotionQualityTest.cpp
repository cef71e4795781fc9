// Frames drawn while the user moves the camera on a device too slow for still ones: one
// sample each, and the still frame that follows by itself once the camera stops is the whole
// frame a screenshot shows, pixel for pixel, on the screen.

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QSignalSpy>

#include "runtime3d/render/FrameLoop.h"
#include "tests/runtime3d/render/ManualFrameClock.h"
#include "tests/runtime3d/render/RenderFixture.h"

using namespace rt3d;
using namespace rt3d::test;

namespace {

TEST_F(ViewportScene, MovingFramesDrawOneSampleAndTheStillFrameAfterThemIsTheWholeFrame) {
  viewport->SetColor(0xFF203040);
  AddSphere(4)->SetMaterialSource(LitMaterial(0xFFC08040));
  AddLight(30);
  // Time moves only when the test says; every frame takes longer than any display's
  // refresh period.
  TManualFrameClock clock;
  viewport->SetFrameClock(&clock);
  const auto putBack = qScopeGuard([&] { viewport->SetFrameClock(nullptr); });
  constexpr qint64 kFrameNs = 120'000'000;
  QObject::connect(viewport.get(), &TViewport3D::FrameStarted, viewport.get(),
                   [&] { clock.Advance(kFrameNs); });
  QSignalSpy started(viewport.get(), &TViewport3D::FrameStarted);
  const auto shown = [&] { return SteadyScreen(*viewport).convertToFormat(QImage::Format_RGB32); };

  viewport->RequestWholeFrame();
  clock.Advance(0);
  ASSERT_EQ(started.count(), 1);
  ASSERT_EQ(viewport->RenderTargetSamples(), 4) << "a still frame, timed";

  camera->Position().SetX(1.5);
  viewport->CameraMovedByUser();
  clock.Advance(0);
  ASSERT_EQ(started.count(), 2);
  EXPECT_EQ(viewport->RenderTargetSamples(), 1) << "moving";
  const QImage still = viewport->MakeScreenshot().convertToFormat(QImage::Format_RGB32);
  EXPECT_NE(Differences(shown(), still), "") << "the moving frame's outlines are not the still's";

  clock.Advance(TFrameLoop::kStillAfterNs - kFrameNs / 2);
  EXPECT_EQ(started.count(), 2) << "the camera has not stopped yet";
  clock.Advance(10 * TFrameLoop::kStillAfterNs);
  EXPECT_EQ(started.count(), 3) << "a still frame once it stopped, with no other input";
  EXPECT_EQ(viewport->RenderTargetSamples(), 4);
  EXPECT_EQ(viewport->LastFrameRects(),
            (std::vector<TPixelRect>{{0, 0, viewport->RenderTargetSize().width(),
                                      viewport->RenderTargetSize().height()}}))
      << "drawn whole";
  const QImage screen = shown();
  EXPECT_EQ(screen, still) << Differences(screen, still);
  EXPECT_EQ(viewport->FrameState(), TFrameState::Idle);
}

}  // namespace
