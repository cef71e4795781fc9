#pragma once
// Whether objects were freed while code that needs them called out.

#include <vector>

#include "runtime3d/core/Object.h"

namespace rt3d {

// Tells code that calls out (handlers that may free what called them, a deferred call)
// whether objects it still needs were freed meanwhile: the free notification, held where
// that code runs.
class TFreeWatch final : public TTreeObject {
 public:
  TFreeWatch() = default;
  explicit TFreeWatch(TTreeObject& object) { Watch(object); }

  void Watch(TTreeObject& object) { object.AddFreeNotify(this); }
  // Whether the object, watched, has been freed since.
  bool Gone(const TTreeObject* object) const;
  // Whether anything watched has been freed (the one object, where only one is).
  bool Gone() const { return !FGone.empty(); }

 protected:
  void FreeNotification(TTreeObject* gone) override { FGone.push_back(gone); }

 private:
  std::vector<const TTreeObject*> FGone;
};

}  // namespace rt3d
