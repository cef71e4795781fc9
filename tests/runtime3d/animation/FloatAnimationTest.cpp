/*
 * Drives TFloatAnimation through the shared AnimationTest fixture, whose Tick and Ticks move the
 * test clock and fire the animation timer, then checks the values written to scene objects. Stored
 * looping spins are checked for their rate per second, the start value written at each wrap and
 * the angle read back on a restart. Loading holds starts back until EndLoading. Hidden parents,
 * refused timers and runs under 1 ms end at once with the end value. Delay, auto-reverse, inverse
 * and pause shape the frames, and hours of irregular ticks keep the loop time within its duration.
 */
#include <cmath>
#include <limits>
#include <random>

#include "AnimationFixture.h"

namespace animtest {
namespace {

// --- The stored spin and orbit animations ---------------------------------------------------

TEST_F(AnimationTest, PlanetSpinWritesMinusSixDegreesPerSecondAndWrapsToZero) {
  auto* planet = Add(Root.get(), "Planet");
  TFloatAnimation* spin = AddSpin(planet, 60);
  spin->Start();
  ASSERT_TRUE(spin->Running());

  // A 60 s spin covers 360 degrees, so each half-second tick moves 3 degrees: after k ticks the
  // raw stored angle is -3k, and the read-back angle matches Wrap360 of it.
  for (int k = 1; k <= 119; ++k) {
    Tick(0.5);
    const float t = 0.5f * k;
    ASSERT_FLOAT_EQ(RawAngleY(*planet), -6 * t) << "raw angle at t = " << t;
    ASSERT_NEAR(planet->RotationAngle().Y(), Wrap360(-6.0L * t), 1e-3) << "read back at " << t;
  }
  // 59.5 s + 0.75 s crosses the end: the start value is written, the overshoot dropped.
  Tick(0.75);
  EXPECT_EQ(planet->RotationAngle().Y(), 0) << "the wrapping tick writes 0, not -360";
  EXPECT_EQ(spin->CurrentTime(), 0);
  // The 0.25 s past the end is not carried into the next turn, so half a second after the wrap the
  // angle is -3, not -4.5.
  Tick(0.5);
  EXPECT_FLOAT_EQ(RawAngleY(*planet), -3) << "the next turn starts from 0, no carry-over";
  EXPECT_TRUE(spin->Running());
}

TEST_F(AnimationTest, EuropaTurns405DegreesPerRunAndJumpsBackTo45) {
  auto* europa = Add(Root.get(), "Europa");
  europa->RotationAngle().SetY(45);
  const TQuaternion3D at45 = europa->Quaternion();
  TFloatAnimation* orbit = AddSpin(europa, 480);
  // The orbit runs from the 45 it starts at down to -360: 405 degrees over 480 s, which is 0.84375
  // degrees a second.
  orbit->Start();
  EXPECT_EQ(orbit->StartValue(), 45) << "the start value is the sphere's angle at the start";

  // 59 ticks of 8 s reach 472 s, and 45 - 0.84375 * 472 = -353.25 is the last frame before the
  // wrap.
  for (int k = 1; k < 60; ++k) {
    Tick(8);
    ASSERT_NEAR(RawAngleY(*europa), 45 - 0.84375 * 8 * k, 1e-3) << "after " << 8 * k << " s";
  }
  EXPECT_NEAR(RawAngleY(*europa), -353.25, 1e-3);
  Tick(8);
  EXPECT_EQ(europa->RotationAngle().Y(), 45) << "back at 45 after 480 s";
  // The quaternions show that jumping from -360 back to 45 leaves the orientation as it was at 45,
  // so the wrap makes no visible jump.
  EXPECT_NEAR(europa->Quaternion().RealPart, at45.RealPart, 1e-5);
  EXPECT_NEAR(europa->Quaternion().ImagPart.Y, at45.ImagPart.Y, 1e-5);
  Tick(8);
  EXPECT_NEAR(RawAngleY(*europa), 45 - 6.75, 1e-3) << "the second run again covers 405 degrees";
}

TEST_F(AnimationTest, RestartTakesTheReadBackAngleAndKeepsTheOrientation) {
  struct Case {
    const char* name;
    bool stopFirst;
  };
  // Each way of restarting gets its own planet, deleted at the end of its pass, so the two cases
  // share no state.
  for (const Case& c :
       {Case{"StopAtCurrent then Start", true}, Case{"Start while running", false}}) {
    SCOPED_TRACE(c.name);
    auto* planet = Add(Root.get(), "Planet");
    TFloatAnimation* spin = AddSpin(planet, 60);
    int finished = 0;
    spin->OnFinish = [&](TTreeObject*) { ++finished; };
    spin->Start();
    // 20 half-second ticks are 10 s of a 60 s spin, which is -60 degrees.
    Ticks(20, 0.5);
    ASSERT_FLOAT_EQ(RawAngleY(*planet), -60);
    const TQuaternion3D before = planet->Quaternion();

    if (c.stopFirst) {
      spin->StopAtCurrent();
      EXPECT_FALSE(spin->Running());
      EXPECT_FALSE(spin->Enabled());
      EXPECT_EQ(finished, 1);
      EXPECT_FLOAT_EQ(RawAngleY(*planet), -60) << "StopAtCurrent writes nothing";
      EXPECT_NE(spin->Instance(), nullptr) << "the resolution is kept";
      spin->StopAtCurrent();
      EXPECT_EQ(finished, 1) << "StopAtCurrent on a stopped animation does nothing";
      Ticks(10, 0.5);
      EXPECT_FLOAT_EQ(RawAngleY(*planet), -60) << "a stopped spin stays where it is";
    }

    // Start reads the current angle back, so -60 reads as 300 and the new run goes from there to
    // the spin's end of -360.
    spin->Start();
    EXPECT_TRUE(spin->Running());
    EXPECT_TRUE(spin->Enabled());
    EXPECT_FLOAT_EQ(spin->StartValue(), 300) << "the angle reads back in [0, 360)";
    EXPECT_EQ(planet->Quaternion(), before) << "the restart turns nothing";

    // From 300 down to -360: 660 degrees in one Duration.
    Ticks(60, 0.5);
    // 60 ticks are 30 s, half of the 660 degrees: 300 - 330 = -30.
    EXPECT_NEAR(RawAngleY(*planet), 300 - 660 * 0.5, 1e-3);
    Ticks(60, 0.5);
    EXPECT_FLOAT_EQ(planet->RotationAngle().Y(), 300) << "each wrap jumps back to 300";
    delete planet;
  }
}

TEST_F(AnimationTest, PlanetFrozenAt160TurnsFrom160ToMinus360InOneMinute) {
  auto* planet = Add(Root.get(), "Planet");
  TFloatAnimation* spin = AddSpin(planet, 60);
  spin->Start();
  Ticks(10, 1);
  spin->StopAtCurrent();
  // An angle set while the spin is stopped becomes the start value of the next run: 160 down to
  // -360 is 520 degrees over the 60 s duration.
  planet->RotationAngle().SetY(160);

  spin->Start();
  Ticks(30, 1);
  EXPECT_NEAR(RawAngleY(*planet), 160 - 520 * 0.5, 1e-3) << "520 degrees a minute";
  Ticks(29, 1);
  EXPECT_NEAR(RawAngleY(*planet), 160 - 520 * 59 / 60.0, 1e-3);
  Tick(1);
  EXPECT_FLOAT_EQ(planet->RotationAngle().Y(), 160) << "loops back to 160";
}

TEST_F(AnimationTest, EnabledDuringLoadingOnlyStoresAndStartsWhenLoadingEnds) {
  auto* europa = Add(Root.get(), "Europa");
  TFloatAnimation* orbit = AddSpin(europa, 480);
  Root->BeginLoading();
  europa->RotationAngle().SetY(45);
  orbit->SetEnabled(true);
  EXPECT_TRUE(orbit->Enabled());
  EXPECT_FALSE(orbit->Running()) << "enabling while loading does not start anything";
  EXPECT_EQ(Animations->Count(), 0) << "nothing on the clock before the first start";
  EXPECT_FALSE(Timer->IsActive());

  // EndLoading starts the enabled orbit and reads its start value only then, so the 45 set during
  // loading is taken.
  Root->EndLoading();
  EXPECT_TRUE(orbit->Running());
  EXPECT_EQ(orbit->StartValue(), 45);
  EXPECT_TRUE(Animations->Contains(orbit));
  EXPECT_TRUE(Animations->Enabled());
  Tick(8);
  EXPECT_NEAR(RawAngleY(*europa), 45 - 6.75, 1e-3);
}

TEST_F(AnimationTest, ObjectsAddedWhileLoadingAreLoadingToo) {
  // As the scene is built: the tree starts loading, then each body and its spin are made
  // and added, then their stored values are set.
  Root->BeginLoading();
  auto* europa = Add(Root.get(), "Europa");
  TFloatAnimation* orbit = AddSpin(europa, 480);
  europa->RotationAngle().SetY(45);
  orbit->SetEnabled(true);
  // A subtree built apart and added whole.
  auto* rig = new TDummy("Rig");
  auto* camera = Add<TCamera>(rig, "Camera");
  TFloatAnimation* zoom = AddAnimation(camera, "Position.Z", -38, -15, 3);
  // The rig was built outside the tree, so it and its camera count as loading only once they are
  // added to the loading root.
  Root->AddObject(rig);
  zoom->SetEnabled(true);

  for (TTreeObject* object : std::initializer_list<TTreeObject*>{europa, orbit, rig, camera, zoom})
    EXPECT_TRUE(object->IsLoading()) << object->Name();
  EXPECT_FALSE(orbit->Running()) << "enabled while loading: only stored";
  EXPECT_FALSE(zoom->Running());
  EXPECT_EQ(Animations->Count(), 0) << "nothing started before loading ends";

  Root->EndLoading();
  for (TTreeObject* object : std::initializer_list<TTreeObject*>{europa, orbit, rig, camera, zoom})
    EXPECT_FALSE(object->IsLoading()) << object->Name();
  EXPECT_TRUE(orbit->Running());
  EXPECT_EQ(orbit->StartValue(), 45) << "starts once, from the angle loading left";
  EXPECT_TRUE(zoom->Running());
  // 1.5 s is half the zoom's 3 s, so -38 + 23 / 2 = -26.5, and the orbit has turned 405 * 1.5 /
  // 480 degrees.
  Tick(1.5);
  EXPECT_NEAR(RawAngleY(*europa), 45 - 405 * 1.5 / 480, 1e-3);
  EXPECT_FLOAT_EQ(camera->Position().Z(), -26.5f);

  // Added after loading: not loading, and enabling starts at once.
  auto* io = Add(Root.get(), "Io");
  TFloatAnimation* ioOrbit = AddSpin(io, 240);
  EXPECT_FALSE(io->IsLoading());
  ioOrbit->SetEnabled(true);
  EXPECT_TRUE(ioOrbit->Running());
}

TEST_F(AnimationTest, EnabledOutsideLoadingStartsAndStops) {
  auto* body = Add(Root.get(), "Body");
  TFloatAnimation* move = AddAnimation(body, "Position.X", 0, 10, 4);
  move->SetEnabled(true);
  EXPECT_TRUE(move->Running());
  Tick(1);
  EXPECT_FLOAT_EQ(body->Position().X(), 2.5f);
  move->SetEnabled(false);
  EXPECT_FALSE(move->Running());
  EXPECT_EQ(body->Position().X(), 10) << "switching off stops with the end value";
}

// --- Stopping, visibility and immediate completion ---------------------------------------

TEST_F(AnimationTest, HiddenParentStopsARunningAnimationWithItsEndValue) {
  auto* body = Add(Root.get(), "Body");
  // The sixth argument is the flag the reversing cases pass as loop, so this run would not end on
  // its own; only the hidden parent stops it.
  TFloatAnimation* move = AddAnimation(body, "Position.X", 0, 10, 4, true);
  int finished = 0;
  move->OnFinish = [&](TTreeObject*) { ++finished; };
  move->Start();
  Tick(1);
  body->SetVisible(false);
  Tick(1);
  EXPECT_FALSE(move->Running());
  EXPECT_EQ(body->Position().X(), 10);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(Timer->IsActive()) << "the clock goes idle with its list empty";
}

TEST_F(AnimationTest, HiddenParentKeepsStartFromStarting) {
  auto* body = Add(Root.get(), "Body");
  body->SetVisible(false);
  // The start value 3 differs from the body's X of 0, so any write at all would show.
  TFloatAnimation* move = AddAnimation(body, "Position.X", 3, 10, 4);
  move->Start();
  EXPECT_FALSE(move->Running());
  EXPECT_EQ(body->Position().X(), 0) << "nothing is written";
}

TEST_F(AnimationTest, RunCompletesInsideStartWhenTooShortOrNotUnderAWindow) {
  struct Case {
    const char* name;
    float duration;
    bool underWindow;
    bool inverse;
    float expected;
  };
  // Every case must finish inside Start. It writes the end value, or the start value when inverse,
  // and fires OnProcess and OnFinish once each.
  const Case cases[] = {
      {"duration below 1 ms", 0.0005f, true, false, 10},
      {"zero duration", 0, true, false, 10},
      {"negative tiny duration", -0.0002f, true, false, 10},
      {"not under a window", 4, false, false, 10},
      {"inverse, below 1 ms", 0.0005f, true, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The root's window flag carries over between passes, so each case sets it.
    Root->SetInWindow(c.underWindow);
    auto* body = Add(Root.get(), "Body");
    TFloatAnimation* move = AddAnimation(body, "Position.X", 3, 10, c.duration);
    move->SetInverse(c.inverse);
    int processed = 0, finished = 0;
    move->OnProcess = [&](TTreeObject*) { ++processed; };
    move->OnFinish = [&](TTreeObject* sender) {
      ++finished;
      EXPECT_FALSE(static_cast<TAnimation*>(sender)->Running());
    };
    move->Start();
    EXPECT_EQ(body->Position().X(), c.expected);
    EXPECT_FALSE(move->Running());
    EXPECT_EQ(processed, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(move->Duration(), c.duration) << "the duration is put back";
    EXPECT_EQ(move->CurrentTime(), 0);
    EXPECT_EQ(Animations->Count(), 0);
    delete body;
  }
}

TEST_F(AnimationTest, TimerThatCannotBeHadEndsTheRunAtOnce) {
  // With the timer refused there is no clock to drive the run, so Start completes it on the spot.
  Timer->SetRefuse(true);
  auto* body = Add(Root.get(), "Body");
  TFloatAnimation* move = AddAnimation(body, "Position.X", 0, 10, 4);
  int finished = 0;
  move->OnFinish = [&](TTreeObject*) { ++finished; };
  move->Start();
  EXPECT_FALSE(move->Running());
  EXPECT_EQ(body->Position().X(), 10);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(Animations->Count(), 0);
}

// --- Delay, reversing, inverse, pause ------------------------------------------------------

TEST_F(AnimationTest, DelayWaitsThenDrawsTheFirstFrame) {
  auto* body = Add(Root.get(), "Body");
  TFloatAnimation* move = AddAnimation(body, "Position.X", 5, 10, 2);
  move->SetDelay(1);
  move->Start();
  EXPECT_EQ(body->Position().X(), 0) << "nothing before the delay runs out";
  EXPECT_EQ(move->NormalizedTime(), 0);
  Tick(0.5);
  EXPECT_EQ(body->Position().X(), 0);
  // The two ticks total 1.25 s, 0.25 s past the 1 s delay, yet the frame drawn is the start value
  // 5. The next 1 s tick gives 7.5, half of the 2 s run, so time past the delay is dropped.
  Tick(0.75);
  EXPECT_EQ(body->Position().X(), 5) << "the tick that ends the delay draws the first frame";
  Tick(1);
  EXPECT_FLOAT_EQ(body->Position().X(), 7.5f);
  Tick(1);
  EXPECT_EQ(body->Position().X(), 10);
  EXPECT_FALSE(move->Running());
}

TEST_F(AnimationTest, StopDuringTheDelayWritesTheEndValue) {
  auto* body = Add(Root.get(), "Body");
  TFloatAnimation* move = AddAnimation(body, "Position.X", 5, 10, 2);
  move->SetDelay(1);
  move->Start();
  Tick(0.5);
  move->Stop();
  EXPECT_EQ(body->Position().X(), 10);
}

TEST_F(AnimationTest, ReversingAndInverseRuns) {
  struct Case {
    const char* name;
    bool loop, autoReverse, inverse;
    std::vector<float> expected;  // X after each 1 s tick of a 2 s run from 0 to 10
    bool runningAtEnd;
  };
  // Each tick is half the 2 s run. Auto-reverse once goes out and back and ends at 0 after 4 s. A
  // looping inverse run goes from 10 to 0, but at each wrap it writes its start value 10, as the
  // spins do, so it reads 5, 10, 5, 10.
  const Case cases[] = {
      {"forward", false, false, false, {5, 10}, false},
      {"inverse", false, false, true, {5, 0}, false},
      {"auto-reverse once", false, true, false, {5, 10, 5, 0}, false},
      {"looping auto-reverse", true, true, false, {5, 10, 5, 0, 5, 10, 5}, true},
      {"looping inverse", true, false, true, {5, 10, 5, 10}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* body = Add(Root.get(), "Body");
    TFloatAnimation* move = AddAnimation(body, "Position.X", 0, 10, 2, c.loop);
    move->SetAutoReverse(c.autoReverse);
    move->SetInverse(c.inverse);
    move->Start();
    EXPECT_EQ(body->Position().X(), c.inverse ? 10 : 0) << "first frame";
    for (size_t i = 0; i < c.expected.size(); ++i) {
      Tick(1);
      EXPECT_FLOAT_EQ(body->Position().X(), c.expected[i]) << "after tick " << i + 1;
    }
    EXPECT_EQ(move->Running(), c.runningAtEnd);
    if (!c.runningAtEnd) {
      EXPECT_EQ(move->Inverse(), c.inverse) << "Inverse is given back";
    }
    delete body;
  }
}

TEST_F(AnimationTest, PausedAnimationIsPassedByUntilResumed) {
  auto* body = Add(Root.get(), "Body");
  TFloatAnimation* move = AddAnimation(body, "Position.X", 0, 10, 4);
  move->Start();
  Tick(1);
  move->SetPause(true);
  // Three paused seconds leave X at the 2.5 of the first second, and after the resume only the
  // next tick's 1 s is added.
  Ticks(3, 1);
  EXPECT_FLOAT_EQ(body->Position().X(), 2.5f);
  EXPECT_TRUE(move->Running());
  move->SetPause(false);
  Tick(1);
  EXPECT_FLOAT_EQ(body->Position().X(), 5);
}

// --- Long runs -----------------------------------------------------------------------------

TEST_F(AnimationTest, LoopingSpinsStayInRangeOverHoursOfIrregularTicks) {
  auto* planet = Add(Root.get(), "Planet");
  auto* callisto = Add(Root.get(), "Callisto");
  callisto->RotationAngle().SetY(135);
  TFloatAnimation* spin = AddSpin(planet, 60);
  TFloatAnimation* orbit = AddSpin(callisto, 2242);
  spin->Start();
  orbit->Start();

  // A fixed seed gives the same tick gaps of 1 to 50 ms on every run.
  std::mt19937 random(20240611);
  std::uniform_real_distribution<double> gap(0.001, 0.05);
  double elapsed = 0;
  int wraps = 0;
  float lastPlanet = 0;
  while (elapsed < 3 * 3600) {
    const double dt = gap(random);
    elapsed += dt;
    Tick(dt);
    ASSERT_GE(spin->CurrentTime(), 0);
    ASSERT_LE(spin->CurrentTime(), 60);
    ASSERT_GE(orbit->CurrentTime(), 0);
    ASSERT_LE(orbit->CurrentTime(), 2242);
    const float planetAngle = RawAngleY(*planet);
    ASSERT_TRUE(planetAngle >= -360 && planetAngle <= 0) << planetAngle << " at " << elapsed;
    const float callistoAngle = RawAngleY(*callisto);
    // Callisto starts at 135 and turns down toward -360, so its raw angle must stay in that span.
    ASSERT_TRUE(callistoAngle >= -360 && callistoAngle <= 135) << callistoAngle;
    // Within a run the spin only decreases, so an increase between ticks marks a wrap; three hours
    // at one turn a minute give about 180.
    if (planetAngle > lastPlanet) ++wraps;
    lastPlanet = planetAngle;
  }
  EXPECT_NEAR(wraps, 3 * 60, 2) << "one planet turn a minute";

  // A machine asleep for a day: one long gap wraps once, it does not spin the backlog.
  Tick(86400);
  // The 86400 s gap is far past both durations, yet each loop wraps once to time 0 and writes its
  // start value: 0 for the planet and 135 for Callisto.
  EXPECT_EQ(spin->CurrentTime(), 0);
  EXPECT_EQ(planet->RotationAngle().Y(), 0);
  EXPECT_EQ(orbit->CurrentTime(), 0);
  EXPECT_EQ(callisto->RotationAngle().Y(), 135);
}

TEST_F(AnimationTest, NonFiniteDurationIsIgnored) {
  auto* body = Add(Root.get(), "Body");
  TFloatAnimation* move = AddAnimation(body, "Position.X", 0, 10, 2);
  // NaN and infinity are both turned away and the 2 s duration stays, so one second in, X is
  // halfway at 5.
  move->SetDuration(std::nanf(""));
  move->SetDuration(std::numeric_limits<float>::infinity());
  EXPECT_EQ(move->Duration(), 2);
  move->Start();
  Tick(1);
  EXPECT_FLOAT_EQ(body->Position().X(), 5);
}

}  // namespace
}  // namespace animtest
