#pragma once
// One-shot animations made on the fly: AnimateFloat moves a property from its present
// value to a new one and the animation frees itself, on a later turn of the event loop,
// once its run is over.

#include <memory>
#include <string_view>
#include <vector>

#include "runtime3d/animation/Animation.h"

namespace rt3d {

// Stops any animation of the property on target (writing its end value), then starts a
// temporary one from the property's value to newValue over duration seconds. Nothing for a
// null target or one being freed.
void AnimateFloat(TTreeObject* target, std::string_view propertyName, float newValue,
                  float duration = 0.2f, TAnimationType type = TAnimationType::In,
                  TInterpolationType interpolation = TInterpolationType::Linear);

inline void AnimateFloat(TTreeObject& target, std::string_view propertyName, float newValue,
                         float duration = 0.2f, TAnimationType type = TAnimationType::In,
                         TInterpolationType interpolation = TInterpolationType::Linear) {
  AnimateFloat(&target, propertyName, newValue, duration, type, interpolation);
}

// Stops, with their end values, the property animations among target's children that
// drive propertyName.
void StopPropertyAnimation(TTreeObject* target, std::string_view propertyName);

// Frees the temporary animations of AnimateFloat once their run is over. An animation is
// never freed inside its own tick: the free is a deferred call of the event loop. The
// animation scheduler owns one.
class TAnimationDestroyer : public TTreeObject {
 public:
  TAnimationDestroyer();
  // Frees the animations still waiting.
  ~TAnimationDestroyer() override;

  // Frees animation on a later turn of the event loop: the OnFinish handler of temporary
  // animations.
  void FreeLater(TTreeObject* animation);
  // Frees the finished animations now (the deferred call does this).
  void FreeFinished();
  int PendingCount() const { return int(FPending.size()); }

 protected:
  void FreeNotification(TTreeObject* gone) override;

 private:
  void PostFree();

  // Finished animations waiting to be freed; watched, as their parent may free them
  // first.
  std::vector<TTreeObject*> FPending;
  bool FFreePosted = false;
};

}  // namespace rt3d
