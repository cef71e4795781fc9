#include "tests/runtime3d/render/ManualFrameClock.h"

#include <algorithm>

namespace rt3d {

void TManualFrameClock::Advance(qint64 ns) {
  const qint64 until = FNow + std::max<qint64>(ns, 0);
  for (;;) {
    TAlarm* next = nullptr;
    for (const auto& [alarm, waiting] : FWaiting) {
      if (alarm->When() <= until && (!next || alarm->When() < next->When())) next = alarm;
    }
    if (!next) break;
    FNow = std::max(FNow, next->When());
    next->Ring();
  }
  // A ring may have moved time on by more (a frame that takes time).
  FNow = std::max(FNow, until);
}

}  // namespace rt3d
