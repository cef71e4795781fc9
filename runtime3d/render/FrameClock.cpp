/*
 * An alarm holds a target time and a callback. The steady clock backs each alarm with one
 * single-shot precise QTimer, keyed by the alarm's address. The timer is made on the first Wait
 * and reused, and it is dropped in Forget when the alarm is destroyed. Ring clears the waiting
 * state before calling back, so the callback may set the alarm again.
 */
#include "runtime3d/render/FrameClock.h"

#include <algorithm>

#include <QTimer>

namespace rt3d {

TAlarm::TAlarm(IFrameClock& clock, std::function<void()> ring)
    : FClock(clock), FRing(std::move(ring)) {}

TAlarm::~TAlarm() {
  FClock.Forget(*this);
}

void TAlarm::SetIn(qint64 delayNs) {
  const qint64 when = FClock.Now() + std::max<qint64>(delayNs, 0);
  // A later time never replaces a sooner pending one, so repeated requests collapse into one ring.
  if (FWaiting && FWhen <= when) return;
  FWhen = when;
  FWaiting = true;
  FClock.Wait(*this);
}

void TAlarm::Cancel() {
  if (!FWaiting) return;
  FWaiting = false;
  FClock.StopWaiting(*this);
}

void TAlarm::Ring() {
  if (!FWaiting) return;
  FWaiting = false;
  FClock.StopWaiting(*this);
  FRing();
}

TSteadyFrameClock::TSteadyFrameClock() {
  FStart.start();
}

TSteadyFrameClock::~TSteadyFrameClock() = default;

void TSteadyFrameClock::Wait(TAlarm& alarm) {
  std::unique_ptr<QTimer>& timer = FTimers[&alarm];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, [&alarm] { alarm.Ring(); });
  }
  // Rounded up: a timer that fires early would find the time not yet come.
  const qint64 wait = std::max<qint64>(alarm.When() - Now(), 0);
  // Nanoseconds are rounded up to whole milliseconds. For example, 1,500,001 ns waits 2 ms, and
  // exactly 1,000,000 ns waits 1 ms.
  timer->start(int((wait + 999'999) / 1'000'000));
}

void TSteadyFrameClock::StopWaiting(TAlarm& alarm) {
  const auto found = FTimers.find(&alarm);
  if (found != FTimers.end()) found->second->stop();
}

void TSteadyFrameClock::Forget(TAlarm& alarm) {
  FTimers.erase(&alarm);
}

}  // namespace rt3d
