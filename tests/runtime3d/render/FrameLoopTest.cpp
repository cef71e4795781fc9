// The frame loop's cadence on a clock the test moves by hand: one frame for any number of
// requests, none sooner than a refresh period after the last began, the changes a frame
// takes in while it catches up asking for no other, and nothing for a hidden or closed view;
// frames drawn moving only while the user moves the camera on a device too slow for still
// ones, and a still one by itself once the camera stops.

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <functional>
#include <vector>

#include "runtime3d/render/FrameLoop.h"
#include "runtime3d/render/GLContext.h"
#include "tests/runtime3d/render/ManualFrameClock.h"

using namespace rt3d;

namespace {

class FrameLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    view.resize(50, 50);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    loop.SetClock(&clock);
    period = loop.RefreshPeriod();
  }

  // The view's frame function: during catch-up and drawing it runs what the test gives.
  void Frame() {
    if (!loop.Begin()) return;
    ++frames;
    if (duringCatchUp) duringCatchUp();
    loop.AnimationsTaken();
    if (duringDrawing) duringDrawing();
    loop.End();
  }

  QWidget view;
  TGLContext device;
  TManualFrameClock clock;
  int frames = 0;
  int presented = 0;
  std::function<void()> duringCatchUp;
  std::function<void()> duringDrawing;
  TFrameLoop loop{view, device, [this] { Frame(); }, [this] { ++presented; },
                  [](const std::function<void()>&) { return false; }};
  qint64 period = 0;
};

TEST_F(FrameLoop, RequestsBeforeAFrameMakeOneFrame) {
  EXPECT_EQ(loop.State(), TFrameState::Idle);
  loop.Request();
  loop.Request();
  loop.Request();
  EXPECT_EQ(loop.State(), TFrameState::Due);
  EXPECT_EQ(frames, 0) << "a request only asks";
  clock.Advance(0);
  EXPECT_EQ(frames, 1) << "the first frame comes at once";
  EXPECT_EQ(loop.State(), TFrameState::Idle);
  clock.Advance(10 * period);
  EXPECT_EQ(frames, 1) << "and no other";
}

TEST_F(FrameLoop, NoFrameSoonerThanARefreshPeriodAfterTheLastBegan) {
  loop.Request();
  clock.Advance(0);
  ASSERT_EQ(frames, 1);
  clock.Advance(period / 4);
  loop.Request();
  clock.Advance(period - period / 4 - 1);
  EXPECT_EQ(frames, 1) << "one nanosecond short of a period";
  EXPECT_EQ(loop.State(), TFrameState::Due);
  clock.Advance(1);
  EXPECT_EQ(frames, 2) << "a period after the last frame began";

  // A request long after the last frame is answered at once.
  clock.Advance(3 * period);
  loop.Request();
  clock.Advance(0);
  EXPECT_EQ(frames, 3);
}

TEST_F(FrameLoop, ChangesTakenInWhileCatchingUpAskForNothingThoseWhileDrawingForTheNextFrame) {
  duringCatchUp = [&] { loop.Request(); };
  loop.Request();
  clock.Advance(0);
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(loop.State(), TFrameState::Idle) << "the frame showed the tick's changes";
  clock.Advance(10 * period);
  EXPECT_EQ(frames, 1);

  duringCatchUp = nullptr;
  duringDrawing = [&] {
    duringDrawing = nullptr;
    loop.Request();
  };
  loop.Request();
  clock.Advance(0);
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(loop.State(), TFrameState::Due) << "a change while drawing is owed a frame";
  clock.Advance(period);
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(loop.State(), TFrameState::Idle);
}

TEST_F(FrameLoop, AFrameDrawnOutOfTurnAnswersTheRequestsBeforeIt) {
  loop.Request();
  Frame();  // a grab
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(loop.State(), TFrameState::Idle);
  clock.Advance(10 * period);
  EXPECT_EQ(frames, 1);
}

TEST_F(FrameLoop, APictureOffScreenKeepsTheOwedFrameAndItsChangesAskForOne) {
  loop.Request();
  ASSERT_TRUE(loop.BeginOffScreen());
  EXPECT_FALSE(loop.Begin()) << "no frame inside it";
  loop.EndOffScreen();
  EXPECT_EQ(loop.State(), TFrameState::Due);
  clock.Advance(0);
  EXPECT_EQ(frames, 1);

  clock.Advance(period);
  ASSERT_TRUE(loop.BeginOffScreen());
  loop.Request();
  loop.EndOffScreen();
  EXPECT_EQ(loop.State(), TFrameState::Due);
  clock.Advance(0);
  EXPECT_EQ(frames, 2);
}

TEST_F(FrameLoop, AHiddenViewOwesItsFrameUntilShownAndAClosedOneDrawsNothingAtAll) {
  view.hide();
  loop.Request();
  clock.Advance(10 * period);
  EXPECT_EQ(frames, 0) << "nothing drawn for a view the screen does not show";
  EXPECT_EQ(loop.State(), TFrameState::Due) << "but the frame is still owed";
  ASSERT_TRUE(loop.BeginOffScreen());
  loop.EndOffScreen();
  EXPECT_EQ(loop.State(), TFrameState::Due) << "a picture off screen does not pay it";
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  clock.Advance(10 * period);
  EXPECT_EQ(frames, 0) << "until something asks again";
  loop.Request();
  clock.Advance(0);
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(loop.State(), TFrameState::Idle);

  loop.Close();
  loop.Request();
  loop.Painted();
  clock.Advance(10 * period);
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(presented, 0);
  EXPECT_EQ(loop.State(), TFrameState::Closed);
}

TEST_F(FrameLoop, PaintsBeforeTheEventLoopComesBackAreOneWordOnScreen) {
  loop.Painted();
  loop.Painted();
  EXPECT_EQ(presented, 0) << "said from the event loop, after the paint is flushed";
  clock.Advance(0);
  EXPECT_EQ(presented, 1);
}

// A loop of its own on a clock of its own, whose frames take `takes` of that clock.
struct TTimedLoop {
  TTimedLoop(QWidget& view, TGLContext& device, qint64 takes, bool whole)
      : Takes(takes),
        Whole(whole),
        Loop(
            view, device, [this] { Frame(); }, [] {}, NoDevice) {
    Loop.SetClock(&Clock);
  }
  static bool NoDevice(const std::function<void()>&) { return false; }
  void Frame(bool stillOnly = false) {
    if (!Loop.Begin(stillOnly)) return;
    Qualities.push_back(Loop.Quality());
    Loop.AnimationsTaken();
    Clock.Advance(Takes);
    Loop.End(Whole);
  }
  // A change of the scene: the camera turned by the user's hand or by an animation.
  void Change(bool byUser) {
    Loop.Request();
    if (byUser) Loop.CameraMoved();
  }

  qint64 Takes;
  bool Whole;  // frames draw the whole view, their time that of such a frame
  TManualFrameClock Clock;
  std::vector<TFrameQuality> Qualities;
  TFrameLoop Loop;
};

constexpr TFrameQuality kStill = TFrameQuality::Still;
constexpr TFrameQuality kMoving = TFrameQuality::Moving;

TEST_F(FrameLoop, FramesMoveOnlyWhileTheUserMovesTheCameraOnADeviceTooSlowForStillOnes) {
  struct TCase {
    const char* Name;
    double Takes;  // refresh periods a frame takes
    bool Lowers;
    bool ByUser;
    bool Whole;
    std::vector<TFrameQuality> Expected;  // a frame, three moves, then the camera stops
  };
  const TCase cases[] = {
      {"a drag on a slow device", 2, true, true, true, {kStill, kMoving, kMoving, kMoving, kStill}},
      {"a drag where still frames keep up",
       0.9,
       true,
       true,
       true,
       {kStill, kStill, kStill, kStill}},
      {"every frame still by option", 2, false, true, true, {kStill, kStill, kStill, kStill}},
      {"an animation turning the camera", 2, true, false, true, {kStill, kStill, kStill, kStill}},
      {"no whole frame timed yet", 2, true, true, false, {kStill, kStill, kStill, kStill}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTimedLoop timed(view, device, qint64(c.Takes * double(period)), c.Whole);
    timed.Loop.SetLowersMotion(c.Lowers);
    timed.Change(false);
    timed.Clock.Advance(0);
    for (int move = 0; move < 3; ++move) {
      timed.Change(c.ByUser);
      timed.Clock.Advance(period);
    }
    timed.Clock.Advance(10 * TFrameLoop::kStillAfterNs);
    EXPECT_EQ(timed.Qualities, c.Expected);
    EXPECT_EQ(timed.Loop.State(), TFrameState::Idle);
  }
}

TEST_F(FrameLoop, TheCameraStopsOnceNoMoveNorMovingFrameCameForItsTimeAndAKeptPictureIsStill) {
  TTimedLoop timed(view, device, 2 * period, true);
  timed.Change(false);
  timed.Clock.Advance(0);
  ASSERT_EQ(timed.Loop.StillFrameTime(), 2 * period);
  timed.Change(true);
  timed.Clock.Advance(0);
  ASSERT_EQ(timed.Qualities, (std::vector{kStill, kMoving}));

  // A move waits to be delivered while a frame is drawn: the time counts from its end.
  timed.Clock.Advance(TFrameLoop::kStillAfterNs - 1);
  EXPECT_EQ(timed.Qualities.size(), 2u) << "one nanosecond short: still moving";
  timed.Loop.CameraMoved();  // a move that changed nothing drawn asks for no frame
  timed.Clock.Advance(TFrameLoop::kStillAfterNs - 1);
  EXPECT_EQ(timed.Qualities.size(), 2u) << "a move puts the stop off";
  timed.Clock.Advance(1);
  EXPECT_EQ(timed.Qualities, (std::vector{kStill, kMoving, kStill}))
      << "the still frame, asked for by nothing but the stop";

  // A frame whose picture is kept is still even while the camera moves, and the screen then
  // needs no other.
  timed.Change(true);
  timed.Frame(/*stillOnly=*/true);
  timed.Clock.Advance(10 * TFrameLoop::kStillAfterNs);
  EXPECT_EQ(timed.Qualities, (std::vector{kStill, kMoving, kStill, kStill}));
}

}  // namespace
