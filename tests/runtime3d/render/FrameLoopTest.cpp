// The frame loop's cadence, driven through a view's own frame function on a frame clock the
// test moves by hand: one frame for any number of requests, none sooner than a refresh
// period after the last began, the changes a frame takes in while it catches up asking for no
// other, and nothing for a hidden or closed view.

#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>

#include "runtime3d/animation/Animation.h"
#include "runtime3d/animation/AnimationScheduler.h"
#include "runtime3d/animation/ManualAnimationClock.h"
#include "runtime3d/core/Control3D.h"
#include "runtime3d/render/Viewport3D.h"
#include "tests/runtime3d/render/ManualFrameClock.h"
#include "tests/runtime3d/render/SuiteViewOptions.h"

using namespace rt3d;

namespace {

class FrameLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    view->Root()->SetAnimationScheduler(&scheduler);
    view->resize(50, 50);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    const QScreen* screen = view->screen();
    // The loop's refresh period: the screen's, 60 Hz when it does not say.
    period = qint64(1e9 / (screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0));
    view->SetFrameClock(&clock);
    QObject::connect(view.get(), &TViewport3D::FrameStarted, [this] {
      ++frames;
      if (duringDrawing) std::exchange(duringDrawing, nullptr)();
    });
    QObject::connect(view.get(), &TViewport3D::FramePresented, [this] { ++presented; });
    // What showing the view asked for, drawn and said, long enough ago that the next request
    // is answered at once.
    view->RequestWholeFrame();
    Settle();
    clock.Advance(10 * period);
    frames = presented = 0;
    ASSERT_EQ(view->FrameState(), TFrameState::Idle);
  }

  void TearDown() override {
    if (view) view->SetFrameClock(nullptr);
  }

  // Frames due now drawn, their paints done and said, with no time passing.
  void Settle() {
    clock.Advance(0);
    QCoreApplication::processEvents();
    clock.Advance(0);
  }

  // A change of the scene: it asks the view for a frame.
  void Request() { view->RequestWholeFrame(); }

  // Destroyed after the view, which waits on it.
  TManualFrameClock clock;
  TManualAnimationClock* animationClock = nullptr;
  TManualAnimationTimer* animationTimer = nullptr;
  TAnimationScheduler scheduler{MakeManualAnimationPlatform(animationClock, animationTimer)};
  std::unique_ptr<TViewport3D> view = std::make_unique<TViewport3D>(test::SuiteViewOptions());
  int frames = 0;
  int presented = 0;
  // Runs once inside the next frame, after its animations are up to date.
  std::function<void()> duringDrawing;
  qint64 period = 0;
};

TEST_F(FrameLoop, RequestsBeforeAFrameMakeOneFrame) {
  Request();
  Request();
  Request();
  EXPECT_EQ(view->FrameState(), TFrameState::Due);
  EXPECT_EQ(frames, 0) << "a request only asks";
  clock.Advance(0);
  EXPECT_EQ(frames, 1) << "the first frame comes at once";
  EXPECT_EQ(view->FrameState(), TFrameState::Idle);
  clock.Advance(10 * period);
  EXPECT_EQ(frames, 1) << "and no other";
}

TEST_F(FrameLoop, NoFrameSoonerThanARefreshPeriodAfterTheLastBegan) {
  Request();
  clock.Advance(0);
  ASSERT_EQ(frames, 1);
  clock.Advance(period / 4);
  Request();
  clock.Advance(period - period / 4 - 1);
  EXPECT_EQ(frames, 1) << "one nanosecond short of a period";
  EXPECT_EQ(view->FrameState(), TFrameState::Due);
  clock.Advance(1);
  EXPECT_EQ(frames, 2) << "a period after the last frame began";

  // A request long after the last frame is answered at once.
  clock.Advance(3 * period);
  Request();
  clock.Advance(0);
  EXPECT_EQ(frames, 3);
}

TEST_F(FrameLoop, ChangesTakenInWhileCatchingUpAskForNothingThoseWhileDrawingForTheNextFrame) {
  // A running animation whose tick the busy event loop still owes: the frame takes it in.
  auto* body = new TControl3D("Body");
  view->Root()->AddObject(body);
  auto* slide = new TFloatAnimation("Slide");
  body->AddObject(slide);
  slide->SetPropertyName("Position.X");
  slide->SetStartValue(0);
  slide->SetStopValue(100);
  slide->SetDuration(100);
  slide->Start();
  ASSERT_TRUE(slide->Running());
  Settle();
  clock.Advance(10 * period);
  frames = 0;
  const float before = body->Position().X();
  animationClock->Advance(1);
  Request();
  clock.Advance(0);
  EXPECT_EQ(frames, 1);
  EXPECT_GT(body->Position().X(), before) << "the frame took the owed tick in";
  EXPECT_EQ(view->FrameState(), TFrameState::Idle) << "the frame showed the tick's changes";
  clock.Advance(10 * period);
  EXPECT_EQ(frames, 1);

  duringDrawing = [&] { Request(); };
  Request();
  clock.Advance(0);
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(view->FrameState(), TFrameState::Due) << "a change while drawing is owed a frame";
  clock.Advance(period);
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(view->FrameState(), TFrameState::Idle);
}

TEST_F(FrameLoop, AFrameDrawnOutOfTurnAnswersTheRequestsBeforeIt) {
  Request();
  view->grabFramebuffer();
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(view->FrameState(), TFrameState::Idle);
  clock.Advance(10 * period);
  EXPECT_EQ(frames, 1);
}

TEST_F(FrameLoop, APictureOffScreenKeepsTheOwedFrameAndItsChangesAskForOne) {
  Request();
  EXPECT_FALSE(view->MakeScreenshot().isNull());
  EXPECT_EQ(frames, 0) << "no frame inside it";
  EXPECT_EQ(view->FrameState(), TFrameState::Due);
  clock.Advance(0);
  EXPECT_EQ(frames, 1);

  // A change made while the picture is drawn, by a handler of the drawing.
  auto* body = new TControl3D("Body");
  view->Root()->AddObject(body);
  bool armed = false;
  body->OnRender = [&](TTreeObject*, TContext3D&) {
    if (std::exchange(armed, false)) Request();
  };
  clock.Advance(period);
  Request();
  clock.Advance(0);
  ASSERT_EQ(frames, 2);
  ASSERT_EQ(view->FrameState(), TFrameState::Idle);
  armed = true;
  EXPECT_FALSE(view->MakeScreenshot().isNull());
  EXPECT_FALSE(armed) << "the handler ran";
  EXPECT_EQ(view->FrameState(), TFrameState::Due);
  clock.Advance(period);
  EXPECT_EQ(frames, 3);
}

TEST_F(FrameLoop, AHiddenViewOwesItsFrameUntilShownAndAClosedOneDrawsNothingAtAll) {
  view->hide();
  Request();
  clock.Advance(10 * period);
  EXPECT_EQ(frames, 0) << "nothing drawn for a view the screen does not show";
  EXPECT_EQ(view->FrameState(), TFrameState::Due) << "but the frame is still owed";
  view->MakeScreenshot();
  EXPECT_EQ(view->FrameState(), TFrameState::Due) << "a picture off screen does not pay it";
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  // Being shown again asks by itself; what matters is that a request is answered.
  Request();
  Settle();
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(view->FrameState(), TFrameState::Idle);

  // A request and a paint are left waiting when the view goes: neither is answered.
  const int said = presented;
  Request();
  view->repaint();
  view.reset();
  clock.Advance(10 * period);
  QCoreApplication::processEvents();
  clock.Advance(10 * period);
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(presented, said);
  EXPECT_FALSE(clock.AnyWaiting()) << "the view left nothing waiting on the clock";
}

TEST_F(FrameLoop, PaintsBeforeTheEventLoopComesBackAreOneWordOnScreen) {
  Request();
  clock.Advance(0);
  ASSERT_EQ(frames, 1);
  QCoreApplication::processEvents();  // the frame's paint
  view->repaint();
  EXPECT_EQ(presented, 0) << "said from the event loop, after the paint is flushed";
  clock.Advance(0);
  EXPECT_EQ(presented, 1);
}

}  // namespace
