// Which frames the frame loop draws moving, at fewer samples: only while the user moves the
// camera on a device whose still frames take longer than a refresh period, and a still one by
// itself once the camera stops. Frames here take the time a table gives them on a clock the
// test moves by hand.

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

class FrameQuality : public ::testing::Test {
 protected:
  void SetUp() override {
    view.resize(50, 50);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    TManualFrameClock clock;
    TFrameLoop loop{view, device, [] {}, [] {}, [](const std::function<void()>&) { return false; }};
    loop.SetClock(&clock);
    period = loop.RefreshPeriod();
  }

  QWidget view;
  TGLContext device;
  qint64 period = 0;
};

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
    Loop.RequestFrame();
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

TEST_F(FrameQuality, FramesMoveOnlyWhileTheUserMovesTheCameraOnADeviceTooSlowForStillOnes) {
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

TEST_F(FrameQuality, TheCameraStopsOnceNoMoveNorMovingFrameCameForItsTimeAndAKeptPictureIsStill) {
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
