/*
 * Turns each touch frame into Zoom, DoubleTap and LongTap gestures. ProcessFrame stores the
 * pointers and, on a Down frame, picks the touch-down control. It then re-reads the enabled
 * gestures and hands off to Down, Move or Up. Only after that does it save the current points as
 * the old ones that Move and RecognizeZoom compare against. Two one-shot timers limit the double
 * tap and fire the long tap, and a second finger or a too-long step cancels both. Send chooses a
 * gesture's target on its first event and keeps it in FGestureControl until the ending event.
 */
#include "runtime3d/input/MultiTouchManager.h"

#include <climits>
#include <cmath>

namespace rt3d {

namespace {

// A point is unknown only when both coordinates are -1, the NoPoint marker; (-1, 5) still counts
// as known.
bool Known(const TPointF& p) {
  return !(p.X == -1 && p.Y == -1);
}

double DistanceBetween(const TPointF& a, const TPointF& b) {
  return std::hypot(double(a.X) - double(b.X), double(a.Y) - double(b.Y));
}

TPointF Midpoint(const TPointF& a, const TPointF& b) {
  return {float((double(a.X) + double(b.X)) / 2), float((double(a.Y) + double(b.Y)) / 2)};
}

}  // namespace

// Example: 2.5 floors to 2 with fraction 0.5, and 2 is even, so the result is 2. 3.5 gives 4, and
// -2.5 floors to -3, which is odd, so the result is -2. NaN and infinities give 0, and values
// beyond int clamp to INT_MAX or INT_MIN.
int RoundHalfToEven(double value) {
  if (!std::isfinite(value)) return 0;
  double whole = std::floor(value);
  const double fraction = value - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  if (whole >= double(INT_MAX)) return INT_MAX;
  if (whole <= double(INT_MIN)) return INT_MIN;
  return static_cast<int>(whole);
}

// Both timer callbacks capture this, so the destructor stops them before the manager's members go
// away.
TMultiTouchManager::TMultiTouchManager(THitTest hitTest, TGestureControl* window,
                                       const TTouchTimerFactory& timers, TGestureRegistry& registry)
    : FHitTest(std::move(hitTest)),
      FWindow(window ? window->Ref() : nullptr),
      FRegistry(registry),
      FDoubleTapTimer(timers([this] { DoubleTapTimeout(); })),
      FLongTapTimer(timers([this] { LongTapTimeout(); })) {}

TMultiTouchManager::~TMultiTouchManager() {
  FDoubleTapTimer->Stop();
  FLongTapTimer->Stop();
}

void TMultiTouchManager::ProcessFrame(const TTouchFrame& frame) {
  const std::size_t count = frame.Points.size();
  // An empty frame leaves all pointer state untouched; if it is the last one, a running pinch
  // still gets its end event.
  if (count == 0) {
    if (frame.Last) EndZoom();
    return;
  }
  FTouches = frame.Points;

  if (frame.Action == TTouchAction::Down) {
    THitObject under;
    // Only one or two fingers are hit-tested: one at its point, two at their midpoint. With three
    // or more, or no hit test, under stays None and the window takes the touch.
    if (FHitTest && count <= 2)
      under = FHitTest(count == 1 ? frame.Points[0] : Midpoint(frame.Points[0], frame.Points[1]));
    switch (under.Kind) {
      case THitObject::TKind::Control:
        FTouchDownControl = under.Control->Ref();
        break;
      case THitObject::TKind::Body:
        FTouchDownControl = nullptr;
        break;
      case THitObject::TKind::None:
        FTouchDownControl = FWindow;
        break;
    }
  }
  // Read again on every frame, so the registry's current enabled set decides each step.
  FEnabledInteractiveGestures = FRegistry.Enabled();
  FFirstPointer = frame.Points[0];
  // With one finger left the second keeps its last known place: a pinch's end event
  // still has a distance to report.
  if (count >= 2) FSecondPointer = frame.Points[1];

  switch (frame.Action) {
    case TTouchAction::Down:
      Down(count);
      break;
    case TTouchAction::Move:
      Move(count);
      break;
    case TTouchAction::Up:
      Up(count, frame.Last);
      break;
  }

  // Saved after the handlers, so the next frame compares against this one. A one-finger frame
  // marks the second old point unknown, so the first two-finger move after it cannot zoom.
  FOldPoint1 = frame.Points[0];
  FOldPoint2 = count >= 2 ? frame.Points[1] : NoPoint;
}

void TMultiTouchManager::Down(std::size_t count) {
  if (count == 1) {
    FFirstPointerDownCoordinates = FFirstPointer;
    // Not restarted by the second tap: both taps must fit in one period from the first.
    if (Enabled(TInteractiveGesture::DoubleTap) && !FDoubleTapTimer->IsActive()) {
      FDblTapFirstTouchUp = false;
      FDoubleTapTimer->Start(DoubleTapTime);
    }
    if (Enabled(TInteractiveGesture::LongTap)) FLongTapTimer->Start(LongTapTime);
    return;
  }
  // A second finger makes it something other than a tap; a two-finger tap would
  // otherwise count as the two releases of a double tap.
  CancelTaps();
  // Three or more fingers end a running pinch.
  if (count >= 3) EndZoom();
}

void TMultiTouchManager::Move(std::size_t count) {
  if (count == 1) {
    // Example with tolerance 10: a step from (0,0) to (6,8) is exactly 10 and keeps the taps,
    // while (6,9) cancels them. A single finger always ends a pinch.
    if (Known(FOldPoint1) && DistanceBetween(FOldPoint1, FFirstPointer) > FTapTolerance)
      CancelTaps();
    EndZoom();
    return;
  }
  CancelTaps();
  if (count != 2) return;
  // A running zoom goes on even if Zoom is disabled meanwhile; a new one starts only while it is
  // enabled.
  if (FActiveInteractiveGestures.Contains(TInteractiveGesture::Zoom)) {
    if (RecognizeZoom()) SendZoom(false);
  } else if (Enabled(TInteractiveGesture::Zoom) && RecognizeZoom()) {
    SendZoom(false);
  }
}

void TMultiTouchManager::Up(std::size_t count, bool last) {
  FLongTapTimer->Stop();
  // The first release only sets the flag; a second release while the timer still runs sends
  // DoubleTap. With no timer running, a release sends nothing here.
  if (FDoubleTapTimer->IsActive()) {
    if (FDblTapFirstTouchUp) {
      FDoubleTapTimer->Stop();
      FDblTapFirstTouchUp = false;
      // FTouchDownControl is what lay under the second tap.
      Send(TInteractiveGesture::DoubleTap, FFirstPointer, 0, false);
    } else {
      FDblTapFirstTouchUp = true;
    }
  }
  if (count == 1 || last) EndZoom();
}

bool TMultiTouchManager::RecognizeZoom() const {
  if (!Known(FOldPoint1) || !Known(FOldPoint2)) return false;
  const double d = DistanceBetween(FFirstPointer, FSecondPointer);
  const double previous = DistanceBetween(FOldPoint1, FOldPoint2);
  // Example: fingers were 100 apart and are now 103, so |103-100| = 3 > 2 and it is a zoom; at 102
  // it is not. A current distance of 2 or less never zooms.
  return d > 2 && std::abs(d - previous) > 2;
}

void TMultiTouchManager::SendZoom(bool ending) {
  // Example: a distance of 101.5 is sent as 102, and 100.5 as 100.
  const int distance = RoundHalfToEven(DistanceBetween(FFirstPointer, FSecondPointer));
  const bool sent =
      Send(TInteractiveGesture::Zoom, Midpoint(FFirstPointer, FSecondPointer), distance, ending);
  // Zoom joins the active set only if it reached a target, so an untargeted pinch tries to begin
  // again on later moves; an ending always removes it.
  if (ending)
    FActiveInteractiveGestures.Exclude(TInteractiveGesture::Zoom);
  else if (sent)
    FActiveInteractiveGestures.Include(TInteractiveGesture::Zoom);
}

void TMultiTouchManager::EndZoom() {
  if (FActiveInteractiveGestures.Contains(TInteractiveGesture::Zoom)) SendZoom(true);
}

void TMultiTouchManager::CancelTaps() {
  FDoubleTapTimer->Stop();
  FDblTapFirstTouchUp = false;
  FLongTapTimer->Stop();
}

void TMultiTouchManager::DoubleTapTimeout() {
  FDoubleTapTimer->Stop();
  FDblTapFirstTouchUp = false;
}

void TMultiTouchManager::LongTapTimeout() {
  FLongTapTimer->Stop();
  Send(TInteractiveGesture::LongTap, FFirstPointerDownCoordinates, 0, false);
}

TGestureControl* TMultiTouchManager::TouchDownControl() const {
  return TGestureControl::Get(FTouchDownControl);
}

bool TMultiTouchManager::Send(TInteractiveGesture gesture, TPointF location, int distance,
                              bool ending) {
  TGestureEventInfo info;
  info.GestureID = GestureIDOf(gesture);
  info.Location = location;
  info.Distance = distance;
  // The first event of a gesture not yet active carries kGestureBegin even when ending; later
  // events carry 0, or kGestureEnd when ending. Taps never enter the active set, so each is sent
  // as a begin.
  const bool begin = !FActiveInteractiveGestures.Contains(gesture);
  info.Flags = begin ? kGestureBegin : ending ? kGestureEnd : 0;
  if (begin) {
    // The target comes from the touch-down control only at begin; later events of the same gesture
    // go to that same target.
    TGestureControl* target = GestureTarget(TouchDownControl(), gesture);
    FGestureControl = target ? target->Ref() : nullptr;
  }
  // Cleared before delivery so that the recognizer is consistent whatever the handler does.
  TGestureControl* target = GestureControl();
  if (ending) FGestureControl = nullptr;
  if (!target) return false;
  target->DispatchGesture(info);
  return true;
}

}  // namespace rt3d
