/*
 * Represents a light as a 3D object that picking never hits and whose box keeps a fixed size. It
 * enters its viewport's light list when it joins a viewport and leaves it when it moves away or is
 * destroyed. LightDescription packs its settings with its world position and direction into the
 * record materials read.
 */
#include "runtime3d/core/Light.h"

#include "runtime3d/core/ViewportRoot.h"

namespace rt3d {

TLight::TLight(std::string name) : TControl3D(std::move(name)) {
  // With HitTest off, TControl3D::ObjectAtPoint never returns the light itself, only its children.
  SetHitTest(false);
}

TLight::~TLight() {
  // The light leaves the viewport's list so that the list holds no pointer to a destroyed light.
  if (Viewport()) Viewport()->RemoveLight(this);
}

void TLight::SetEnabled(bool value) {
  if (FEnabled == value) return;
  FEnabled = value;
  // Only an actual change asks for a new frame.
  if (Viewport()) Viewport()->RequestFrame();
}

void TLight::SetLightType(TLightType value) {
  if (FLightType == value) return;
  FLightType = value;
  // Switching to Point or Spot overwrites any spot values set before with that type's defaults
  // (180/0 or 60/4); Directional keeps them.
  switch (value) {
    case TLightType::Point:
      FSpotCutOff = 180;
      FSpotExponent = 0;
      break;
    case TLightType::Spot:
      FSpotCutOff = 60;
      FSpotExponent = 4;
      break;
    case TLightType::Directional:
      break;
  }
}

TLightDescription TLight::LightDescription() {
  return {FEnabled,
          FColor,
          FLightType,
          FSpotCutOff,
          FSpotExponent,
          AbsolutePosition().XYZ(),
          AbsoluteDirection().XYZ()};
}

float TLight::FixedSize() const {
  return Projection() == TProjection::Screen ? 25.0f : 1.0f;
}

void TLight::SetWidth(float) {
  // The given value is ignored, and so is the call's intent: the size always comes from FixedSize.
  TControl3D::SetWidth(FixedSize());
}
void TLight::SetHeight(float) {
  TControl3D::SetHeight(FixedSize());
}
void TLight::SetDepth(float) {
  TControl3D::SetDepth(FixedSize());
}

void TLight::SetNewViewport(IViewport3D* viewport) {
  // The light leaves the old list before joining the new one. Passing the same viewport again
  // changes no list, so the light is never added twice.
  if (viewport != Viewport()) {
    if (Viewport()) Viewport()->RemoveLight(this);
    if (viewport) viewport->AddLight(this);
  }
  TControl3D::SetNewViewport(viewport);
}

}  // namespace rt3d
