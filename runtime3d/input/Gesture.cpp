/*
 * Counts, per interactive gesture, how many controls of one touch input accept it, and routes
 * gesture events up the control chain. Each control's touch settings and its registry point at
 * each other, so either can be destroyed first. The registry's destructor clears the link in every
 * settings object still listed. A settings object's destructor gives back its gestures and then
 * takes itself off the list.
 */
#include "runtime3d/input/Gesture.h"

#include <algorithm>
#include <cstdio>

namespace rt3d {

// --- Registrations ---------------------------------------------------------------------

TGestureRegistry::~TGestureRegistry() {
  // Settings that outlive the registry then report a null Registry(), and SetInteractiveGestures
  // stops counting.
  for (TTouchSettings* settings : FSettings) settings->FRegistry = nullptr;
}

void TGestureRegistry::Register(TInteractiveGesture gesture) {
  ++FCounts[static_cast<int>(gesture)];
}

void TGestureRegistry::Unregister(TInteractiveGesture gesture) {
  int& count = FCounts[static_cast<int>(gesture)];
  // The count never goes below zero; an unregister without a matching register is ignored.
  if (count > 0) --count;
}

TInteractiveGestures TGestureRegistry::Enabled() const {
  TInteractiveGestures enabled;
  // For example, if two controls accept Pan and one drops it, the count is 1 and Pan stays
  // enabled.
  for (int i = 0; i < InteractiveGestureCount; ++i)
    if (FCounts[i] > 0) enabled.Include(static_cast<TInteractiveGesture>(i));
  return enabled;
}

void TGestureRegistry::ReportFailure(std::exception_ptr failure) const {
  if (FReporter) FReporter->Failure(std::move(failure));
}

// --- Touch settings --------------------------------------------------------------------

TTouchSettings::TTouchSettings(TGestureControl& owner, TGestureRegistry& registry)
    : FOwner(owner), FRegistry(&registry) {
  registry.FSettings.push_back(this);
}

TTouchSettings::~TTouchSettings() {
  // Gives back this control's counts before it leaves the registry's list.
  SetInteractiveGestures({});
  if (FRegistry) std::erase(FRegistry->FSettings, this);
}

void TTouchSettings::SetInteractiveGestures(TInteractiveGestures gestures) {
  for (int i = 0; i < InteractiveGestureCount; ++i) {
    const auto g = static_cast<TInteractiveGesture>(i);
    if (!FRegistry) break;
    // Only differences from the stored set are counted, so setting the same set again registers
    // nothing twice.
    if (gestures.Contains(g) && !FInteractiveGestures.Contains(g)) FRegistry->Register(g);
    if (!gestures.Contains(g) && FInteractiveGestures.Contains(g)) FRegistry->Unregister(g);
  }
  // The set is stored even when there is no registry, so the control keeps accepting the gestures.
  FInteractiveGestures = gestures;
}

// --- Gesture-capable controls ----------------------------------------------------------

TGestureControl::TGestureControl(TGestureRegistry& registry)
    : FTouch(*this, registry), FSelf(std::make_shared<TGestureControl*>(this)) {}

// Clears the shared pointee, so Get on any TRef held elsewhere returns null from now on.
TGestureControl::~TGestureControl() {
  *FSelf = nullptr;
}

void TGestureControl::DispatchGesture(const TGestureEventInfo& info) {
  bool handled = false;
  if (OnGesture) {
    try {
      OnGesture(this, info, handled);
    } catch (...) {
      if (TGestureRegistry* registry = FTouch.Registry())
        registry->ReportFailure(std::current_exception());
      // A handler that throws counts as not handled, so the default handling and then the parent
      // still get the event.
      handled = false;
    }
  }
  if (!handled) {
    try {
      DoGesture(info, handled);
    } catch (...) {
      if (TGestureRegistry* registry = FTouch.Registry())
        registry->ReportFailure(std::current_exception());
      handled = false;
    }
  }
  // An event with GestureID None never goes up to the parent.
  if (handled || info.GestureID == TGestureId::None) return;
  if (TGestureControl* parent = GestureParent()) parent->DispatchGesture(info);
}

TGestureControl* GestureTarget(TGestureControl* control, TInteractiveGesture gesture) {
  // The walk starts with the control itself.
  for (TGestureControl* c = control; c != nullptr; c = c->GestureParent())
    if (c->Touch().InteractiveGestures().Contains(gesture)) return c;
  return nullptr;
}

}  // namespace rt3d
