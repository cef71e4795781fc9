// The orbit's working state and arithmetic, through the controller's own interface: a
// camera rig and a camera with no view around them.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/OrbitController.h"
#include "runtime3d/core/Camera.h"

using namespace rt3d;
using namespace std::chrono_literals;

namespace {

// Wheel turns are timed by hand, the first of each case at kStart.
const TWheelNotches::TClock::time_point kStart{1h};
constexpr auto kPause = TWheelNotches::kPause;

class OrbitController : public ::testing::Test {
 protected:
  OrbitController() {
    rig.AddObject(camera);
    camera->Position().SetZ(-15);
  }

  float CameraZ() const { return camera->Position().Z(); }
  // The rig's angles turned the short way from 0 (the rig keeps them in [0, 360)).
  double RigX() const { return std::remainder(double(rig.RotationAngle().X()), 360.0); }
  double RigY() const { return std::remainder(double(rig.RotationAngle().Y()), 360.0); }

  TDummy rig{"CameraRig"};
  TCamera* camera = new TCamera("Camera");
  int moves = 0;  // what the orbit told of its moves
  TOrbitController orbit{rig, *camera, [this] { ++moves; }};
};

TEST_F(OrbitController, ADragTurnsOnlyWhileAButtonIsHeld) {
  EXPECT_FALSE(orbit.Dragging());
  orbit.DragTo(kLeftButton, 50, 50);
  EXPECT_EQ(rig.RotationAngle().Y(), 0) << "a move without a press turns nothing";

  orbit.StartDrag(10, 20);
  EXPECT_TRUE(orbit.Dragging());
  EXPECT_EQ(orbit.LastDragPoint().X, 10);
  EXPECT_EQ(orbit.LastDragPoint().Y, 20);
  orbit.DragTo(kLeftButton, 110, 20);
  EXPECT_NEAR(RigY(), 10.2727, 1e-3) << "100 x 0.3 x (8/33 + 0.1)";
  EXPECT_EQ(orbit.LastDragPoint().X, 110);
  orbit.DragTo(kMiddleButton, 110, 120);
  EXPECT_NEAR(RigX(), -10.2727, 1e-3) << "the middle button drags too";

  // With no drag button held the release went elsewhere: the drag is over, nothing turns.
  const float x = rig.RotationAngle().X(), y = rig.RotationAngle().Y();
  orbit.DragTo(kRightButton, 300, 300);
  EXPECT_FALSE(orbit.Dragging());
  orbit.DragTo(kLeftButton, 400, 400);
  EXPECT_EQ(rig.RotationAngle().X(), x);
  EXPECT_EQ(rig.RotationAngle().Y(), y);

  orbit.StartDrag(0, 0);
  orbit.EndDrag();
  EXPECT_FALSE(orbit.Dragging());
}

TEST_F(OrbitController, ADragTurnsTheRigMoreTheFartherTheCamera) {
  struct TCase {
    float CameraZ;
    float ByX, ByY;
    double TurnX, TurnY;  // degrees
  };
  const TCase cases[] = {
      {-15, 100, 0, 0, 10.2727},    // 100 x 0.3 x (8/33 + 0.1)
      {-38, 100, 0, 0, 31.1818},    // 100 x 0.3 x (31/33 + 0.1)
      {-6, 100, 0, 0, 2.0909},      // near the planet a pixel turns the least
      {-15, -100, 0, 0, -10.2727},  // left lowers the yaw
      {-15, 0, 100, -10.2727, 0},   // down lowers the X angle
      {-15, 0, -100, 10.2727, 0},   // up raises it
      {-15, 60, 80, -8.2182, 6.1636},
  };
  for (const TCase& c : cases) {
    rig.RotationAngle().SetX(0);
    rig.RotationAngle().SetY(0);
    camera->Position().SetZ(c.CameraZ);
    orbit.StartDrag(200, 300);
    orbit.DragTo(kLeftButton, 200 + c.ByX, 300 + c.ByY);
    orbit.EndDrag();
    EXPECT_NEAR(RigX(), c.TurnX, 1e-3) << "Z " << c.CameraZ << " by " << c.ByX << "," << c.ByY;
    EXPECT_NEAR(RigY(), c.TurnY, 1e-3) << "Z " << c.CameraZ << " by " << c.ByX << "," << c.ByY;
    EXPECT_EQ(CameraZ(), c.CameraZ) << "a drag never zooms";
  }
}

TEST_F(OrbitController, ArrowsTurnAsTwentyPixelsOfDragAtEveryDistance) {
  struct TCase {
    int Right, Down;
    double TurnX, TurnY;  // with the camera at -15
  };
  const TCase cases[] = {
      {1, 0, 0, 2.05454}, {-1, 0, 0, -2.05454}, {0, 1, -2.05454, 0}, {0, -1, 2.05454, 0}};
  for (float z : {-6.0f, -15.0f, -38.0f}) {
    camera->Position().SetZ(z);
    for (const TCase& c : cases) {
      rig.RotationAngle().SetX(12);
      rig.RotationAngle().SetY(30);
      orbit.StartDrag(100, 100);
      orbit.DragTo(kLeftButton, 100 + 20 * c.Right, 100 + 20 * c.Down);
      orbit.EndDrag();
      const float dragX = rig.RotationAngle().X(), dragY = rig.RotationAngle().Y();

      rig.RotationAngle().SetX(12);
      rig.RotationAngle().SetY(30);
      orbit.TurnByArrow(c.Right, c.Down);
      EXPECT_EQ(rig.RotationAngle().X(), dragX) << c.Right << "," << c.Down << " at " << z;
      EXPECT_EQ(rig.RotationAngle().Y(), dragY) << c.Right << "," << c.Down << " at " << z;
      if (z == -15.0f) {
        EXPECT_NEAR(std::remainder(rig.RotationAngle().X() - 12.0, 360.0), c.TurnX, 1e-3);
        EXPECT_NEAR(std::remainder(rig.RotationAngle().Y() - 30.0, 360.0), c.TurnY, 1e-3);
      }
      EXPECT_EQ(CameraZ(), z) << "an arrow never zooms";
    }
  }
}

TEST_F(OrbitController, WheelStepsPerWholeNotchAndTheTiltDoesNothing) {
  struct TCase {
    float From;
    TShiftState Shift;
    int Delta;
    float To;
  };
  const TCase cases[] = {
      {-15, 0, 120, -14},
      {-15, 0, -240, -17},
      {-15, 0, 0, -15},
      {-15, 0, 60, -15},
      {-15, kHorizontalScroll, 120, -15},
      {-6, 0, -120, -7},    // toward the user: farther
      {-6, 0, 120, -6},     // -5 is refused, not clipped
      {-39, 0, -120, -39},  // -40 is refused
      {-39, 0, 120, -38},
      {-7.5f, 0, 120, -6.5f},
      {-5.5f, 0, 120, -5.5f},
      {-15, 0, 960, -7},   // eight notches in one event: eight steps
      {-10, 0, 1200, -6},  // ten notches: the steps past the limit are refused
      {-30, 0, -2400, -39},
  };
  for (const TCase& c : cases) {
    orbit.Reset();
    camera->Position().SetZ(c.From);
    orbit.Wheel(c.Shift, c.Delta, kStart);
    EXPECT_EQ(CameraZ(), c.To) << "from " << c.From << " by " << c.Delta;
  }
  // Reset drops the rest of a turn.
  camera->Position().SetZ(-15);
  orbit.Wheel(0, 60, kStart);
  orbit.Reset();
  orbit.Wheel(0, 60, kStart);
  EXPECT_EQ(CameraZ(), -15);
}

TEST_F(OrbitController, FineWheelTurnsAddUpToOneStepPer120Units) {
  struct TTurn {
    int Delta;
    TShiftState Shift = 0;
    std::chrono::milliseconds After{0};  // since the turn before
  };
  struct TCase {
    const char* Name;
    std::vector<TTurn> Turns;
    float CameraZ;  // from -15
  };
  auto repeat = [](int delta, int times) { return std::vector<TTurn>(size_t(times), {delta}); };
  const TCase cases[] = {
      {"classic notches", repeat(120, 3), -12},
      {"15-unit steps: eight make one step", repeat(15, 8), -14},
      {"seven are not enough", repeat(15, 7), -15},
      {"a flick of forty 15-unit events", repeat(15, 40), -10},
      {"8-unit steps toward the user", repeat(-8, 30), -17},
      {"40-unit steps carry their rest", repeat(40, 5), -14},
      {"a reversal drops the rest", {{100}, {-30}, {-90}}, -16},
      {"back and forth never adds up", {{100}, {-20}, {100}, {-100}, {20}}, -15},
      {"the tilt wheel does not zoom", {{120, kHorizontalScroll}, {-240, kHorizontalScroll}}, -15},
      {"nor does it break a turn", {{60}, {120, kHorizontalScroll}, {60}}, -14},
      {"a turn goes on through a gap as long as the pause", {{100}, {20, 0, kPause}}, -14},
      {"a pause drops the rest", {{100}, {20, 0, kPause + 1ms}, {100}}, -14},
  };
  for (const TCase& c : cases) {
    orbit.Reset();
    camera->Position().SetZ(-15);
    auto when = kStart;
    for (const TTurn& turn : c.Turns) {
      when += turn.After;
      orbit.Wheel(turn.Shift, turn.Delta, when);
    }
    EXPECT_EQ(CameraZ(), c.CameraZ) << c.Name;
  }
}

TEST_F(OrbitController, ZoomStepsStayStrictlyWithinTheLimits) {
  struct TCase {
    float From;
    bool In;
    float To;
  };
  const TCase cases[] = {
      {-15, true, -14},     {-15, false, -16},       {-6, true, -6},     // -5 is refused
      {-6.5f, true, -5.5f}, {-6, false, -7},         {-39, false, -39},  // -40 is refused
      {-39, true, -38},     {-39.5f, false, -39.5f},
  };
  for (const TCase& c : cases) {
    camera->Position().SetZ(c.From);
    orbit.ZoomStep(c.In);
    EXPECT_EQ(CameraZ(), c.To) << "from " << c.From << (c.In ? " in" : " out");
  }
}

TEST_F(OrbitController, PinchStepsOnlyOnChangesAboveFour) {
  struct TStep {
    rt3d::TGestureFlags Flags;
    std::int32_t Distance;
    float CameraZ;
    std::int32_t Last;  // LastPinchDistance afterwards
  };
  const TStep steps[] = {
      {kGestureBegin, 100, -15, 100},    // the reference, never a step
      {0, 104, -15, 104},                // a change of 4: none, but the reference moves on
      {0, 109, -14, 109},                // 5: one step nearer
      {0, 130, -13, 130},                // any size: one step
      {0, 125, -14, 125},                // fingers together: farther
      {kGestureInertia, 119, -15, 119},  // inertia counts as an ordinary event
      {kGestureEnd, 300, -15, 119},      // the end neither zooms nor stores
      {kGestureBegin, 10, -15, 10},      // a new pinch: no step however far from the last
      {kGestureBegin | kGestureEnd, 50, -15, 50},
  };
  for (const TStep& s : steps) {
    orbit.Pinch(s.Flags, s.Distance);
    EXPECT_EQ(CameraZ(), s.CameraZ) << "flags " << int(s.Flags) << " distance " << s.Distance;
    EXPECT_EQ(orbit.LastPinchDistance(), s.Last)
        << "flags " << int(s.Flags) << " distance " << s.Distance;
  }
  orbit.Reset();
  EXPECT_EQ(orbit.LastPinchDistance(), 0);
}

TEST_F(OrbitController, EveryTurnAndStepItMakesIsToldAndNothingElse) {
  using TInput = std::function<void(TOrbitController&)>;
  const TInput dragging = [](TOrbitController& o) { o.StartDrag(10, 20); };
  const TInput none = [](TOrbitController&) {};
  struct TCase {
    const char* Name;
    TInput Before;
    TInput Input;
    int Moves;  // steps and turns told
  };
  const TCase cases[] = {
      {"a drag's move", dragging, [](TOrbitController& o) { o.DragTo(kLeftButton, 30, 20); }, 1},
      {"a move with no drag", none, [](TOrbitController& o) { o.DragTo(kLeftButton, 50, 50); }, 0},
      {"an arrow key", none, [](TOrbitController& o) { o.TurnByArrow(0, 1); }, 1},
      {"two wheel notches", none, [](TOrbitController& o) { o.Wheel(0, 240, kStart); }, 2},
      {"half a notch", none, [](TOrbitController& o) { o.Wheel(0, 60, kStart); }, 0},
      {"a sideways tilt", none,
       [](TOrbitController& o) { o.Wheel(kHorizontalScroll, 120, kStart); }, 0},
      {"a zoom key", none, [](TOrbitController& o) { o.ZoomStep(false); }, 1},
      {"a pinch's step", [](TOrbitController& o) { o.Pinch(kGestureBegin, 100); },
       [](TOrbitController& o) { o.Pinch(0, 130); }, 1},
      {"a pinch's beginning", none, [](TOrbitController& o) { o.Pinch(kGestureBegin, 10); }, 0},
      // From -15 nearer: nine steps to -6, then -5 and beyond are refused.
      {"zoom keys up to the limit and on", none,
       [](TOrbitController& o) {
         for (int i = 0; i < 20; ++i) o.ZoomStep(true);
       },
       9},
  };
  for (const TCase& c : cases) {
    orbit.Reset();
    camera->Position().SetZ(-15);
    c.Before(orbit);
    moves = 0;
    const float x = rig.RotationAngle().X(), y = rig.RotationAngle().Y(), z = CameraZ();
    c.Input(orbit);
    const bool moved =
        rig.RotationAngle().X() != x || rig.RotationAngle().Y() != y || CameraZ() != z;
    EXPECT_EQ(moves, c.Moves) << c.Name;
    EXPECT_EQ(moved, moves > 0) << c.Name;
  }
}

}  // namespace
