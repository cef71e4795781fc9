/*
 * Links a shape to a material source it does not own, keeping the link consistent from both sides.
 * Setting a source registers the shape with it both as a shape and for free notification. Detach
 * undoes both registrations. When the source is destroyed first, its notification clears the
 * pointer without calling back into it.
 */
#include "runtime3d/mesh/Shape3D.h"

#include "runtime3d/material/MaterialSource.h"

namespace rt3d {

TShape3D::TShape3D(std::string name) : TControl3D(std::move(name)) {}

TShape3D::~TShape3D() {
  // Unregisters from the source so it never keeps a pointer to a destroyed shape.
  Detach();
}

void TShape3D::Detach() {
  if (!FMaterialSource) return;
  FMaterialSource->RemoveShape(this);
  FMaterialSource->RemoveFreeNotify(this);
  FMaterialSource = nullptr;
}

void TShape3D::SetMaterialSource(TMaterialSource* source) {
  if (source == FMaterialSource) return;
  Detach();
  FMaterialSource = source;
  // Advancing the look generation changes the look keys, so cached renderings of this shape are
  // seen as changed.
  AdvanceLookGeneration();
  if (source) {
    source->AddShape(this);
    source->AddFreeNotify(this);
  }
}

void TShape3D::FreeNotification(TTreeObject* gone) {
  // The source is already being freed, so only the pointer is cleared and no Remove calls are made
  // on it.
  if (gone == FMaterialSource) {
    FMaterialSource = nullptr;
    AdvanceLookGeneration();
  }
  TControl3D::FreeNotification(gone);
}

void TShape3D::SetWrapMode(TMeshWrapMode value) {
  if (value == FWrapMode) return;
  FWrapMode = value;
  RequestFrame();
}

IMaterial* TShape3D::RenderingMaterial() const {
  return ValidMaterial(FMaterialSource);
}

}  // namespace rt3d
