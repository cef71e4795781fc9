/*
 * Checks whether a watched object has been freed by looking for its pointer among those recorded
 * as gone.
 */
#include "runtime3d/core/FreeWatch.h"

#include <algorithm>

namespace rt3d {

bool TFreeWatch::Gone(const TTreeObject* object) const {
  // Compares pointer values only, so the freed object is never read.
  return std::find(FGone.begin(), FGone.end(), object) != FGone.end();
}

}  // namespace rt3d
