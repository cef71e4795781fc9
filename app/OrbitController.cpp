/*
 * Turns drag, arrow, wheel and pinch input into two effects: rotating the rig's angles and
 * stepping the camera's Z between the limits. Drag and pinch remember their last point or distance
 * between events, and wheel input is counted in notches first. Each applied change calls the moved
 * callback.
 */
#include "app/OrbitController.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "runtime3d/core/Camera.h"

using namespace rt3d;

namespace {

// More steps than the range between the limits holds would all be refused.
constexpr int kMostZoomSteps = 40;

}  // namespace

TOrbitController::TOrbitController(TDummy& rig, TCamera& camera, std::function<void()> moved)
    : FRig(rig), FCamera(camera), FMoved(std::move(moved)) {}

void TOrbitController::StartDrag(float x, float y) {
  FDragging = true;
  FLastDragPoint.X = x;
  FLastDragPoint.Y = y;
}

void TOrbitController::DragTo(TShiftState shift, float x, float y) {
  if (!FDragging) return;
  // With neither left nor middle held, the release was missed, so the drag ends without turning.
  if (!(shift & (kLeftButton | kMiddleButton))) {
    FDragging = false;
    return;
  }
  Turn(double(x) - FLastDragPoint.X, double(y) - FLastDragPoint.Y);
  FLastDragPoint.X = x;
  FLastDragPoint.Y = y;
}

void TOrbitController::EndDrag() {
  FDragging = false;
}

void TOrbitController::Turn(double dx, double dy) {
  const double z = FCamera.Position().Z();
  // The farther the camera, the more a pixel of travel turns the rig.
  const double f = (-7 - z) / 33 + 0.1;
  TPosition3D& angle = FRig.RotationAngle();
  angle.SetX(float(angle.X() - dy * 0.3 * f));
  angle.SetY(float(dx * 0.3 * f + angle.Y()));
  if (FMoved) FMoved();
}

void TOrbitController::ZoomStep(bool in) {
  const float z = float(double(FCamera.Position().Z()) + (in ? 1 : -1));
  // From z = -6, a step in gives -5, which is refused.
  if (!(z < kNearest && z > kFarthest)) return;
  FCamera.Position().SetZ(z);
  if (FMoved) FMoved();
}

void TOrbitController::Wheel(TShiftState shift, int delta, TWheelNotches::TClock::time_point when) {
  if (shift & kHorizontalScroll) return;
  const int notches = FWheelNotches.Add(delta, when);
  const int steps = std::min(std::abs(notches), kMostZoomSteps);
  for (int i = 0; i < steps; ++i) ZoomStep(notches > 0);
}

void TOrbitController::Pinch(TGestureFlags flags, std::int32_t distance) {
  if (flags & kGestureBegin) FLastPinchDistance = distance;
  if (flags & (kGestureBegin | kGestureEnd)) return;
  const std::int32_t d = distance - FLastPinchDistance;
  if (std::abs(d) > 4) ZoomStep(d > 0);
  // Updated even without a zoom, so changes of 4 or less per event never add up to a step.
  FLastPinchDistance = distance;
}

void TOrbitController::Reset() {
  FDragging = false;
  FLastPinchDistance = 0;
  FWheelNotches.Reset();
}
