#pragma once
// Gesture-capable controls and how a gesture event finds its way to one: the interactive
// gestures a control accepts (its Touch settings), the registrations of one touch input that
// decide which gestures its recognizer looks for and where failing handlers are reported,
// the gesture manager, and DispatchGesture, which walks a gesture up the control chain until
// someone handles it.

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "runtime3d/core/Reporter.h"
#include "runtime3d/core/Types.h"

namespace rt3d {

enum class TInteractiveGesture : std::uint8_t {
  Zoom,
  Pan,
  Rotate,
  TwoFingerTap,
  PressAndTap,
  LongTap,
  DoubleTap,
};
inline constexpr int InteractiveGestureCount = 7;

// The identifier a gesture is delivered with: 259 + its ordinal.
constexpr TGestureId GestureIDOf(TInteractiveGesture gesture) {
  return static_cast<TGestureId>(static_cast<int>(TGestureId::Zoom) + static_cast<int>(gesture));
}

class TInteractiveGestures {
 public:
  constexpr TInteractiveGestures() = default;
  constexpr TInteractiveGestures(std::initializer_list<TInteractiveGesture> gestures) {
    for (TInteractiveGesture g : gestures) Include(g);
  }
  constexpr bool Contains(TInteractiveGesture g) const { return (FBits & Bit(g)) != 0; }
  constexpr void Include(TInteractiveGesture g) { FBits |= Bit(g); }
  constexpr void Exclude(TInteractiveGesture g) { FBits &= static_cast<std::uint8_t>(~Bit(g)); }
  constexpr bool Empty() const { return FBits == 0; }
  friend constexpr bool operator==(TInteractiveGestures, TInteractiveGestures) = default;

 private:
  static constexpr std::uint8_t Bit(TInteractiveGesture g) {
    return static_cast<std::uint8_t>(1u << static_cast<int>(g));
  }
  std::uint8_t FBits = 0;
};

class TGestureControl;
class TTouchSettings;

// The gestures of one touch input (its owner): counts, per gesture, how many of its controls
// accept it, since the recognizer only looks for gestures somebody accepts (the enabled
// set), and reports the failures of their handlers. Controls outliving it are let go.
class TGestureRegistry {
 public:
  explicit TGestureRegistry(IReporter* reporter = nullptr) : FReporter(reporter) {}
  ~TGestureRegistry();
  TGestureRegistry(const TGestureRegistry&) = delete;
  TGestureRegistry& operator=(const TGestureRegistry&) = delete;

  void Register(TInteractiveGesture gesture);
  void Unregister(TInteractiveGesture gesture);
  TInteractiveGestures Enabled() const;

  // Delivery goes on after a handler fails, so the failure cannot simply be thrown through
  // it: it goes to the reporter (not owned; null: nowhere).
  void SetReporter(IReporter* reporter) { FReporter = reporter; }
  void ReportFailure(std::exception_ptr failure) const;

 private:
  friend class TTouchSettings;
  std::array<int, InteractiveGestureCount> FCounts{};
  IReporter* FReporter;
  std::vector<TTouchSettings*> FSettings;
};

// A control's Touch settings.
class TTouchSettings {
 public:
  explicit TTouchSettings(TGestureControl& owner, TGestureRegistry& registry);
  ~TTouchSettings();
  TTouchSettings(const TTouchSettings&) = delete;
  TTouchSettings& operator=(const TTouchSettings&) = delete;

  TInteractiveGestures InteractiveGestures() const { return FInteractiveGestures; }
  // Registers each newly accepted gesture and unregisters each dropped one.
  void SetInteractiveGestures(TInteractiveGestures gestures);
  // The registry of the touch input the control belongs to; null once that has gone.
  TGestureRegistry* Registry() const { return FRegistry; }

 private:
  friend class TGestureRegistry;
  TGestureControl& FOwner;
  TGestureRegistry* FRegistry;
  TInteractiveGestures FInteractiveGestures;
};

using TGestureEvent =
    std::function<void(TGestureControl* sender, const TGestureEventInfo& info, bool& handled)>;

// Every 2D control and window can take gestures; 3D objects cannot. A control belongs to the
// registry of the touch input whose gestures it takes.
class TGestureControl {
 public:
  explicit TGestureControl(TGestureRegistry& registry);
  virtual ~TGestureControl();
  TGestureControl(const TGestureControl&) = delete;
  TGestureControl& operator=(const TGestureControl&) = delete;

  TTouchSettings& Touch() { return FTouch; }
  const TTouchSettings& Touch() const { return FTouch; }

  // The next gesture-capable control up the chain.
  virtual TGestureControl* GestureParent() const { return FGestureParent; }
  void SetGestureParent(TGestureControl* parent) { FGestureParent = parent; }

  // OnGesture, then the control's own handling, then (unless handled, and for any real
  // gesture) the parent's DispatchGesture. A failing handler is reported (its registry's)
  // and counts as not handled.
  void DispatchGesture(const TGestureEventInfo& info);

  TGestureEvent OnGesture;

  // A handle that turns null when the control is destroyed: the recognizer keeps the
  // control a gesture started on for as long as the gesture lasts. Stays a handle: a
  // control is neither a runtime object (no free notification) nor a Qt object (QPointer).
  using TRef = std::shared_ptr<TGestureControl* const>;
  TRef Ref() const { return FSelf; }
  static TGestureControl* Get(const TRef& ref) { return ref ? *ref : nullptr; }

 protected:
  // The control's default handling; plain controls do nothing.
  virtual void DoGesture(const TGestureEventInfo& /*info*/, bool& /*handled*/) {}

 private:
  TTouchSettings FTouch;
  TGestureControl* FGestureParent = nullptr;
  std::shared_ptr<TGestureControl*> FSelf;
};

// The first control from `control` up through its parents that accepts the gesture.
TGestureControl* GestureTarget(TGestureControl* control, TInteractiveGesture gesture);

}  // namespace rt3d
