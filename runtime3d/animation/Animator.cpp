#include "runtime3d/animation/Animator.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <memory>

#include "runtime3d/animation/AnimationScheduler.h"
#include "runtime3d/core/FreeWatch.h"

namespace rt3d {

// --- Temporary animations -------------------------------------------------------------------

void StopPropertyAnimation(TTreeObject* target, std::string_view propertyName) {
  if (!target) return;
  // Stopping runs handlers, which may free any of these; each is checked before its turn.
  std::vector<TCustomPropertyAnimation*> matches;
  TFreeWatch watch;
  const std::vector<TTreeObject*>& children = target->Children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    auto* animation = dynamic_cast<TCustomPropertyAnimation*>(*it);
    if (animation && SameText(animation->PropertyName(), propertyName)) {
      matches.push_back(animation);
      watch.Watch(*animation);
    }
  }
  for (TCustomPropertyAnimation* animation : matches) {
    if (!watch.Gone(animation)) animation->Stop();
  }
}

void AnimateFloat(TTreeObject* target, std::string_view propertyName, float newValue,
                  float duration, TAnimationType type, TInterpolationType interpolation) {
  if (!target || target->IsDestroying()) return;
  StopPropertyAnimation(target, propertyName);
  auto* animation = new TFloatAnimation;
  target->AddObject(animation);
  animation->SetAnimationType(type);
  animation->SetInterpolation(interpolation);
  animation->OnFinish = [](TTreeObject* sender) {
    if (TAnimationScheduler* scheduler = TAnimation::SchedulerOf(*sender))
      scheduler->Destroyer().FreeLater(sender);
  };
  animation->SetDuration(duration);
  animation->SetPropertyName(std::string(propertyName));
  animation->SetStartFromCurrent(true);
  animation->SetStopValue(newValue);
  TFreeWatch alive(*animation);
  animation->Start();
  // One that could not start (a path that names nothing, a hidden target) goes the same
  // way as a finished one instead of staying on the target for good.
  if (!alive.Gone() && !animation->Running()) {
    if (TAnimationScheduler* scheduler = TAnimation::SchedulerOf(*animation)) {
      scheduler->Destroyer().FreeLater(animation);
    } else {
      // No scheduler, so no event loop turn to wait for: nothing runs it any more.
      delete animation;
    }
  }
}

// --- TAnimationDestroyer --------------------------------------------------------------------

TAnimationDestroyer::TAnimationDestroyer() = default;

TAnimationDestroyer::~TAnimationDestroyer() {
  BeginDestroy();
  FreeFinished();
}

void TAnimationDestroyer::FreeLater(TTreeObject* animation) {
  if (!animation || animation->IsDestroying()) return;
  if (std::find(FPending.begin(), FPending.end(), animation) == FPending.end()) {
    FPending.push_back(animation);
    animation->AddFreeNotify(this);
  }
  PostFree();
}

void TAnimationDestroyer::PostFree() {
  if (FFreePosted) return;
  // Without an application object there is no event loop to defer to; the animations
  // wait for FreeFinished or the end of the program.
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) return;
  FFreePosted = true;
  // A destroyer freed before the call runs is never touched.
  QMetaObject::invokeMethod(
      application,
      [this, alive = std::make_shared<TFreeWatch>(*this)] {
        if (alive->Gone()) return;
        FFreePosted = false;
        FreeFinished();
      },
      Qt::QueuedConnection);
}

void TAnimationDestroyer::FreeFinished() {
  // One at a time from the live list: freeing one may free others, which then leave the
  // list through FreeNotification.
  while (!FPending.empty()) {
    TTreeObject* animation = FPending.back();
    FPending.pop_back();
    animation->RemoveFreeNotify(this);
    delete animation;
  }
}

void TAnimationDestroyer::FreeNotification(TTreeObject* gone) {
  std::erase(FPending, gone);
}

}  // namespace rt3d
