// The alarms a frame loop waits with: any number of settings before a ring make one call at
// the soonest time asked, and the real clock rings from the event loop, never early and
// never inside the call that set it.

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <vector>

#include "runtime3d/render/FrameClock.h"
#include "tests/runtime3d/render/ManualFrameClock.h"

using namespace rt3d;

namespace {

constexpr qint64 kMs = 1'000'000;

TEST(Alarm, SettingsBeforeARingKeepTheSoonestTimeAndRingOnce) {
  struct TCase {
    const char* Name;
    std::vector<qint64> Settings;  // delays, in order, all from time 0
    qint64 RingsAt;
  };
  const TCase cases[] = {
      {"one setting", {30}, 30},
      {"a sooner one wins", {30, 10}, 10},
      {"a later one does not put it off", {10, 30}, 10},
      {"the same time twice", {20, 20}, 20},
      {"a delay below zero is now", {-5}, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TManualFrameClock clock;
    int rings = 0;
    TAlarm alarm(clock, [&] { ++rings; });
    for (qint64 delay : c.Settings) alarm.SetIn(delay);
    EXPECT_TRUE(alarm.Waiting());
    EXPECT_EQ(alarm.When(), c.RingsAt);
    EXPECT_EQ(rings, 0) << "setting never rings";
    if (c.RingsAt > 0) {
      clock.Advance(c.RingsAt - 1);
      EXPECT_EQ(rings, 0) << "one nanosecond short";
    }
    clock.Advance(1);
    EXPECT_EQ(rings, 1);
    EXPECT_FALSE(alarm.Waiting());
    clock.Advance(100);
    EXPECT_EQ(rings, 1) << "and no second time";
  }
}

TEST(Alarm, CancelledOrRungItIsSetAfreshAndAStrayRingCallsNothing) {
  TManualFrameClock clock;
  int rings = 0;
  TAlarm alarm(clock, [&] { ++rings; });
  alarm.SetIn(10);
  alarm.Cancel();
  EXPECT_FALSE(alarm.Waiting());
  EXPECT_FALSE(clock.AnyWaiting());
  clock.Advance(50);
  EXPECT_EQ(rings, 0);
  alarm.Ring();
  EXPECT_EQ(rings, 0) << "a ring while it waits for nothing";

  // After a cancel or a ring a later time counts: nothing sooner is kept.
  alarm.SetIn(10);
  EXPECT_EQ(alarm.When(), 60);
  clock.Advance(10);
  EXPECT_EQ(rings, 1);
  alarm.SetIn(40);
  EXPECT_EQ(alarm.When(), 100);
  clock.Advance(40);
  EXPECT_EQ(rings, 2);
}

TEST(Alarm, ARingMaySetItAgain) {
  TManualFrameClock clock;
  int rings = 0;
  std::unique_ptr<TAlarm> alarm;
  alarm = std::make_unique<TAlarm>(clock, [&] {
    if (++rings < 3) alarm->SetIn(10);
  });
  alarm->SetIn(10);
  clock.Advance(100);
  EXPECT_EQ(rings, 3) << "each ring set the next within the time moved";
  EXPECT_FALSE(alarm->Waiting());
}

TEST(SteadyFrameClock, RingsFromTheEventLoopNoSoonerThanAsked) {
  TSteadyFrameClock clock;
  qint64 rangAt = -1;
  TAlarm alarm(clock, [&] { rangAt = clock.Now(); });
  for (qint64 delay : {qint64(0), 30 * kMs, 30 * kMs + 1}) {
    SCOPED_TRACE(delay);
    rangAt = -1;
    const qint64 setAt = clock.Now();
    alarm.SetIn(delay);
    EXPECT_EQ(rangAt, -1) << "never inside the call that set it";
    ASSERT_TRUE(QTest::qWaitFor([&] { return rangAt >= 0; }, 5000)) << "it never rang";
    EXPECT_GE(rangAt, setAt + delay) << "a timer that fires early must not ring before the time";
    EXPECT_FALSE(alarm.Waiting());
  }
}

TEST(SteadyFrameClock, ACancelledOrForgottenAlarmNeverRings) {
  TSteadyFrameClock clock;
  int rings = 0;
  TAlarm cancelled(clock, [&] { ++rings; });
  cancelled.SetIn(0);
  cancelled.Cancel();
  {
    TAlarm gone(clock, [&] { ++rings; });
    gone.SetIn(0);
  }
  // A third alarm set later rings after both would have: by then they had their chance.
  bool later = false;
  TAlarm marker(clock, [&] { later = true; });
  marker.SetIn(20 * kMs);
  ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, 5000));
  EXPECT_EQ(rings, 0);
  EXPECT_GE(clock.Now(), 20 * kMs);
}

}  // namespace
