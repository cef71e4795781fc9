#pragma once
// What every running animation shares: the list of running animations and a repeating
// timer on the event thread; each tick measures the time since the last one and advances
// each animation by it. The timer runs only while some animation does. The application
// makes one and hands it to the views; animations find it through the root of their tree.

#include <functional>
#include <memory>
#include <vector>

#include "runtime3d/animation/AnimationClock.h"
#include "runtime3d/animation/Animator.h"

namespace rt3d {

class TAnimation;

class TAnimationScheduler {
 public:
  explicit TAnimationScheduler(TAnimationPlatform platform);
  // Frees the finished temporary animations still waiting; animations still in the list
  // are left stopped. Not to be called from inside a tick.
  ~TAnimationScheduler();
  TAnimationScheduler(const TAnimationScheduler&) = delete;
  TAnimationScheduler& operator=(const TAnimationScheduler&) = delete;

  // The period for a frame rate: trunc(1000 / rate / 10) x 10 ms with the rate clamped
  // into 5..100, so 60 gives 10 ms; never 0.
  static int IntervalFor(int frameRate);

  // The frame rate the period is derived from (60); a running timer goes on at the new
  // period.
  int FrameRate() const { return FFrameRate; }
  void SetFrameRate(int value);

  int Interval() const { return IntervalFor(FFrameRate); }
  bool Enabled() const { return FEnabled; }
  double Time() const { return FTime; }
  double DeltaTime() const { return FDeltaTime; }
  // Animations in the list.
  int Count() const { return FCount; }
  bool Contains(const TAnimation* animation) const;

  void Add(TAnimation* animation);
  void Remove(TAnimation* animation);

  // A held scheduler keeps its list and its timer, but its ticks advance nothing: the time it
  // is held is no animation's. Time counts again from the moment the hold ends, so each
  // running animation goes on from where it stood, and the first tick after brings it to
  // where it is at that tick, however late it comes. A window holds the scheduler until its
  // first frame is on screen, so that motion starts where the user can see it.
  bool Held() const { return FHeld; }
  void SetHeld(bool value);

  // A tick the timer owes (the thread was busy past its interval), taken now: a frame about
  // to be drawn then shows the animations as they are at that moment. Nothing when no tick
  // is due, when held, or during a tick.
  void CatchUp();

  // One tick: measure the elapsed time and advance every running animation by it.
  // An exception from one animation does not keep the others from their tick: the first
  // one is rethrown once the walk is over, with the scheduler consistent and still running.
  void AdvanceAll();

  // Frees the temporary animations of AnimateFloat that ran on this scheduler.
  TAnimationDestroyer& Destroyer() { return *FDestroyer; }

 private:
  void SetEnabled(bool value);
  void Compact();

  std::unique_ptr<IAnimationClock> FClock;
  std::unique_ptr<IAnimationTimer> FTimer;
  std::unique_ptr<TAnimationDestroyer> FDestroyer = std::make_unique<TAnimationDestroyer>();
  // Animations that leave during a walk leave a null behind, removed after the walk, so
  // the walk never meets a freed animation and never visits one twice.
  std::vector<TAnimation*> FList;
  int FCount = 0;
  int FWalking = 0;
  int FFrameRate = 60;
  bool FEnabled = false;
  bool FHeld = false;
  double FTime = 0;
  double FDeltaTime = 0;
};

}  // namespace rt3d
