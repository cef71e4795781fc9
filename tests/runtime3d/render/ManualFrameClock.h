#pragma once
// A frame clock for tests: time holds still until the test moves it on, so that "no frame
// until ..." is checked exactly instead of by waiting.

#include <map>

#include "runtime3d/render/FrameClock.h"

namespace rt3d {

// Time that moves only when told: alarms ring from Advance, in the order of their times.
class TManualFrameClock final : public IFrameClock {
 public:
  qint64 Now() const override { return FNow; }
  void Wait(TAlarm& alarm) override { FWaiting[&alarm] = true; }
  void StopWaiting(TAlarm& alarm) override { FWaiting.erase(&alarm); }

  // Moves time on by ns and rings every alarm whose time has come, an alarm set by a ring
  // too when its time is within.
  void Advance(qint64 ns);
  // Whether any alarm waits.
  bool AnyWaiting() const { return !FWaiting.empty(); }

 private:
  qint64 FNow = 0;
  std::map<TAlarm*, bool> FWaiting;
};

}  // namespace rt3d
