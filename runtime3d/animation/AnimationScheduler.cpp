#include "runtime3d/animation/AnimationScheduler.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <exception>

#include "runtime3d/animation/Animation.h"

namespace rt3d {

int TAnimationScheduler::IntervalFor(int frameRate) {
  frameRate = std::clamp(frameRate, 5, 100);
  const int interval = int(std::trunc(1000.0 / frameRate / 10)) * 10;
  return interval > 0 ? interval : 1;
}

TAnimationScheduler::TAnimationScheduler(TAnimationPlatform platform)
    : FClock(std::move(platform.Clock)), FTimer(std::move(platform.Timer)) {
  FTimer->SetCallback([this] { AdvanceAll(); });
  FTime = FClock->Now();
}

TAnimationScheduler::~TAnimationScheduler() {
  assert(FWalking == 0);  // the scheduler freed from inside its own tick
  // The waiting animations first: freeing them takes them out of the list.
  FDestroyer.reset();
  FTimer->Stop();
  for (TAnimation* animation : FList) {
    if (animation) animation->SchedulerGone();
  }
}

bool TAnimationScheduler::Contains(const TAnimation* animation) const {
  return animation && std::find(FList.begin(), FList.end(), animation) != FList.end();
}

void TAnimationScheduler::Add(TAnimation* animation) {
  if (!animation) return;
  if (!Contains(animation)) {
    FList.push_back(animation);
    ++FCount;
  }
  // The idle time before this start is no animation's business.
  if (!FEnabled) FTime = FClock->Now();
  if (FCount > 0) SetEnabled(true);
}

void TAnimationScheduler::Remove(TAnimation* animation) {
  auto it = std::find(FList.begin(), FList.end(), animation);
  if (!animation || it == FList.end()) return;
  if (FWalking > 0) {
    *it = nullptr;
  } else {
    FList.erase(it);
  }
  --FCount;
  if (FCount == 0) SetEnabled(false);
}

void TAnimationScheduler::SetHeld(bool value) {
  if (value == FHeld) return;
  FHeld = value;
  // The time from here to the next tick is the animations' first: motion starts at the
  // release, however late that tick comes.
  if (!value) FTime = FClock->Now();
}

void TAnimationScheduler::SetEnabled(bool value) {
  if (value == FEnabled) return;
  if (value) {
    FTimer->Start(Interval());
    // A platform without a timer to give leaves the scheduler disabled; Start sees it.
    FEnabled = FTimer->IsActive();
  } else {
    FTimer->Stop();
    FEnabled = false;
  }
}

void TAnimationScheduler::SetFrameRate(int value) {
  const int before = Interval();
  FFrameRate = value;
  if (Interval() == before || !FEnabled) return;
  FTimer->Start(Interval());
  FEnabled = FTimer->IsActive();
}

void TAnimationScheduler::CatchUp() {
  if (!FEnabled || FHeld || FWalking > 0) return;
  if (FClock->Now() - FTime < Interval() / 1000.0) return;
  AdvanceAll();
}

void TAnimationScheduler::Compact() {
  std::erase(FList, nullptr);
}

void TAnimationScheduler::AdvanceAll() {
  const double now = FClock->Now();
  FDeltaTime = FHeld ? 0 : now - FTime;
  FTime = now;
  std::exception_ptr firstError;
  if (FDeltaTime > 0) {
    ++FWalking;
    // Last to first. Animations started during the walk are appended past the start
    // index and get their first tick next time; their first frame was drawn by Start.
    for (size_t i = FList.size(); i-- > 0;) {
      TAnimation* animation = FList[i];
      if (!animation || !animation->Running()) continue;
      try {
        animation->ProcessTick(float(FTime), float(FDeltaTime));
      } catch (...) {
        if (!firstError) firstError = std::current_exception();
      }
    }
    if (--FWalking == 0) Compact();
  }
  if (firstError) std::rethrow_exception(firstError);
}

}  // namespace rt3d
