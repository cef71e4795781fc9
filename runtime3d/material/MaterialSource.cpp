/*
 * Ties one owned material to the shapes that draw with it. Shapes attach with AddShape and detach
 * with RemoveShape. The source registers for a free notification on each shape, so a shape
 * destroyed while still attached drops out of FShapes. When the material reports a change, each
 * attached shape is asked for a new frame. The colour source changes its colour through the
 * material, so it uses the same path.
 */
#include "runtime3d/material/MaterialSource.h"

#include <algorithm>

#include "runtime3d/core/Control3D.h"

namespace rt3d {

// --- TMaterialSource ---------------------------------------------------------------------

TMaterialSource::TMaterialSource(std::string name, std::unique_ptr<TMaterial> material)
    : TTreeObject(std::move(name)), FMaterial(std::move(material)) {
  // The captured this stays valid for as long as the material lives, because FMaterial is a member
  // that is destroyed with this source.
  FMaterial->OnChange = [this] { MaterialChanged(); };
}

TMaterialSource::~TMaterialSource() {
  BeginDestroy();
  // Each shape still attached is told to stop notifying this source, so no later free notification
  // reaches a destroyed object.
  for (TControl3D* shape : FShapes) shape->RemoveFreeNotify(this);
  FShapes.clear();
}

void TMaterialSource::AddShape(TControl3D* shape) {
  // Null and already-attached shapes are ignored, so each shape appears at most once and is
  // registered for one free notification.
  if (!shape || std::find(FShapes.begin(), FShapes.end(), shape) != FShapes.end()) return;
  FShapes.push_back(shape);
  // A shape freed without detaching must not stay in the list.
  shape->AddFreeNotify(this);
}

void TMaterialSource::RemoveShape(TControl3D* shape) {
  const auto it = std::find(FShapes.begin(), FShapes.end(), shape);
  // Detaching a shape that was never attached does nothing, and no free notification is removed.
  if (it == FShapes.end()) return;
  FShapes.erase(it);
  shape->RemoveFreeNotify(this);
}

void TMaterialSource::FreeNotification(TTreeObject* gone) {
  // Runs when an attached shape is destroyed. The entry is only erased and the shape is never
  // called back. The cast is used only to compare pointers.
  std::erase(FShapes, static_cast<TControl3D*>(gone));
}

void TMaterialSource::MaterialChanged() {
  // A repaint only asks for a frame, but walk a copy in case a shape detaches meanwhile.
  const std::vector<TControl3D*> shapes = FShapes;
  for (TControl3D* shape : shapes) shape->RequestFrame();
}

// --- Textured sources ---------------------------------------------------------------------

TLightMaterialSource::TLightMaterialSource(std::string name)
    : TTexturedMaterialSource(std::move(name)) {}

TTextureMaterialSource::TTextureMaterialSource(std::string name)
    : TTexturedMaterialSource(std::move(name)) {}

// --- TColorMaterialSource ----------------------------------------------------------------

TColorMaterialSource::TColorMaterialSource(std::string name)
    : TMaterialSource(std::move(name), std::make_unique<TColorMaterial>()) {}

TColorMaterial& TColorMaterialSource::ColorMaterial() const {
  // The cast depends on this class's constructor having given the base a TColorMaterial.
  return static_cast<TColorMaterial&>(*Material());
}

void TColorMaterialSource::SetColor(TAlphaColor value) {
  // An unchanged colour returns early, so no frames are requested for it.
  if (ColorMaterial().Color == value) return;
  ColorMaterial().Color = value;
  Material()->Change();
}

}  // namespace rt3d
