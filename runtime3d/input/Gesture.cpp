#include "runtime3d/input/Gesture.h"

#include <algorithm>
#include <cstdio>

namespace rt3d {

// --- Registrations ---------------------------------------------------------------------

TGestureRegistry::~TGestureRegistry() {
  for (TTouchSettings* settings : FSettings) settings->FRegistry = nullptr;
}

void TGestureRegistry::Register(TInteractiveGesture gesture) {
  ++FCounts[static_cast<int>(gesture)];
}

void TGestureRegistry::Unregister(TInteractiveGesture gesture) {
  int& count = FCounts[static_cast<int>(gesture)];
  if (count > 0) --count;
}

TInteractiveGestures TGestureRegistry::Enabled() const {
  TInteractiveGestures enabled;
  for (int i = 0; i < InteractiveGestureCount; ++i)
    if (FCounts[i] > 0) enabled.Include(static_cast<TInteractiveGesture>(i));
  return enabled;
}

void TGestureRegistry::ReportFailure(std::exception_ptr failure) const {
  if (FReporter) FReporter->Failure(std::move(failure));
}

// --- Gesture manager -------------------------------------------------------------------

TGestureManager::~TGestureManager() {
  // Controls outliving their manager must not keep pointing at it.
  for (TGestureControl* control : FControls) control->Touch().FGestureManager = nullptr;
}

bool TGestureManager::IsRegistered(const TGestureControl* control) const {
  return std::find(FControls.begin(), FControls.end(), control) != FControls.end();
}

void TGestureManager::RegisterControl(TGestureControl* control) {
  if (!IsRegistered(control)) FControls.push_back(control);
}

void TGestureManager::UnregisterControl(TGestureControl* control) {
  std::erase(FControls, control);
}

// --- Touch settings --------------------------------------------------------------------

TTouchSettings::TTouchSettings(TGestureControl& owner, TGestureRegistry& registry)
    : FOwner(owner), FRegistry(&registry) {
  registry.FSettings.push_back(this);
}

TTouchSettings::~TTouchSettings() {
  SetInteractiveGestures({});
  SetGestureManager(nullptr);
  if (FRegistry) std::erase(FRegistry->FSettings, this);
}

void TTouchSettings::SetGestureManager(TGestureManager* manager) {
  if (manager == FGestureManager) return;
  if (FGestureManager) FGestureManager->UnregisterControl(&FOwner);
  FGestureManager = manager;
  if (FGestureManager) FGestureManager->RegisterControl(&FOwner);
}

void TTouchSettings::SetInteractiveGestures(TInteractiveGestures gestures) {
  for (int i = 0; i < InteractiveGestureCount; ++i) {
    const auto g = static_cast<TInteractiveGesture>(i);
    if (!FRegistry) break;
    if (gestures.Contains(g) && !FInteractiveGestures.Contains(g)) FRegistry->Register(g);
    if (!gestures.Contains(g) && FInteractiveGestures.Contains(g)) FRegistry->Unregister(g);
  }
  FInteractiveGestures = gestures;
}

// --- Gesture-capable controls ----------------------------------------------------------

TGestureControl::TGestureControl(TGestureRegistry& registry)
    : FTouch(*this, registry), FSelf(std::make_shared<TGestureControl*>(this)) {}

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
  if (handled || info.GestureID == TGestureId::None) return;
  if (TGestureControl* parent = GestureParent()) parent->DispatchGesture(info);
}

TGestureControl* GestureTarget(TGestureControl* control, TInteractiveGesture gesture) {
  for (TGestureControl* c = control; c != nullptr; c = c->GestureParent())
    if (c->Touch().InteractiveGestures().Contains(gesture)) return c;
  return nullptr;
}

}  // namespace rt3d
