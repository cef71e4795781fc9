/*
 * Keeps the root of a viewport's 3D tree in step with its viewport: it hands the viewport to each
 * added child, keeps the rendering list current and remembers the pressed object. It also
 * implements picking and the pointer events of TControl3D. Picking runs twice, Screen-projected
 * objects first and then Camera-projected ones, and recurses through TControl3D::ObjectAtPoint,
 * which shares one TPickScan so that only a nearer camera hit is taken. A press is recorded on the
 * root, and a click fires only while the same object still holds that press and the pointer is
 * over it.
 */
#include "runtime3d/core/ViewportRoot.h"

#include "runtime3d/core/Camera.h"
#include "runtime3d/core/Context3D.h"

namespace rt3d {

namespace {

// The object under a screen point among children, walked last to first: a hit found later
// in the walk (nearer, for Camera-projected objects) replaces the one found before.
TControl3D* PickAmong(const std::vector<TTreeObject*>& children, const TPointF& screenPoint,
                      TPickScan& scan) {
  TControl3D* result = nullptr;
  // Picking changes nothing in the tree, so the child list can be walked in place.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    auto* control = dynamic_cast<TControl3D*>(*it);
    if (!control || !control->Visible()) continue;
    // A null result never clears an earlier hit. In a Camera scan ObjectAtPoint returns non-null
    // only for a hit nearer than any before, so the last non-null result is the nearest. In a
    // Screen scan any hit counts, so the child first in the list wins.
    if (TControl3D* found = control->ObjectAtPoint(screenPoint, scan)) result = found;
  }
  return result;
}

}  // namespace

TViewportRoot::TViewportRoot(IViewport3D* viewport) : FViewport(viewport) {}

TViewportRoot::~TViewportRoot() {
  // BeginDestroy makes ChildRemoved stop after erasing the child from the rendering list. Each
  // delete must take the child out of Children(), or this loop never ends.
  BeginDestroy();
  while (!Children().empty()) delete Children().back();
}

void TViewportRoot::SetViewport(IViewport3D* viewport) {
  FViewport = viewport;
  // Only TControl3D children are told; other tree objects keep whatever viewport they had.
  for (TTreeObject* child : Children()) {
    if (auto* control = dynamic_cast<TControl3D*>(child)) control->SetNewViewport(viewport);
  }
}

void TViewportRoot::RebuildRenderingList() {
  SortRenderingList(Children(), FRenderingList);
}

void TViewportRoot::ChildAdded(TTreeObject* child) {
  if (auto* control = dynamic_cast<TControl3D*>(child)) {
    // The child gets the viewport before the list is rebuilt. A child that is not a TControl3D
    // changes neither.
    control->SetNewViewport(FViewport);
    RebuildRenderingList();
  }
}

void TViewportRoot::ChildRemoved(TTreeObject* child) {
  // The child is erased even during destruction, so the rendering list never keeps a removed
  // child. The match compares pointers and so works for any kind of child.
  std::erase_if(FRenderingList, [child](TControl3D* c) { return c == child; });
  if (IsDestroying()) return;
  if (auto* control = dynamic_cast<TControl3D*>(child)) control->SetNewViewport(nullptr);
  RebuildRenderingList();
  if (FViewport) FViewport->RequestFrame();
}

TControl3D* TViewportRoot::ObjectAtPoint(const TPointF& screenPoint) {
  // Without a viewport nothing can be hit.
  if (!FViewport) return nullptr;
  TPickScan screen{TProjection::Screen};
  // A Screen-projected hit wins over every Camera-projected one, however near that one is.
  if (TControl3D* found = PickAmong(Children(), screenPoint, screen)) return found;
  TPickScan camera{TProjection::Camera};
  return PickAmong(Children(), screenPoint, camera);
}

void TViewportRoot::SetPressedObject(TControl3D* object) {
  if (FPressed == object) return;
  // The root unsubscribes from the old object and subscribes to the new one, so FreeNotification
  // clears FPressed if the held object is destroyed.
  if (FPressed) FPressed->RemoveFreeNotify(this);
  FPressed = object;
  if (FPressed) FPressed->AddFreeNotify(this);
}

void TViewportRoot::FreeNotification(TTreeObject* gone) {
  if (gone == FPressed) FPressed = nullptr;
}

// --- Picking and pointer events of a 3D object ---------------------------------------------

namespace {

// Picking may run between frames, after the camera moved: use the camera as it is now.
void SyncCamera(IViewport3D& viewport, TContext3D& context) {
  // Without an active camera the context keeps whatever camera it was last given.
  if (TCamera* camera = viewport.ActiveCamera()) {
    context.SetCameraMatrix(camera->CameraMatrix());
    context.SetCameraAngleOfView(camera->AngleOfView());
  }
}

}  // namespace

TViewportRoot* TControl3D::PressRoot() {
  return dynamic_cast<TViewportRoot*>(Root());
}

bool TControl3D::LocalRay(float x, float y, TVector3D& rayPos, TVector3D& rayDir) {
  // Returns false and leaves the rays untouched when there is no context or viewport. The callers
  // below ignore the result and pass the rays on as they are.
  TContext3D* context = FitContext();
  if (!context || !Viewport()) return false;
  SyncCamera(*Viewport(), *context);
  TVector3D worldPos, worldDir;
  // Here x and y are already viewport-local; ObjectAtPoint converts its screen point first.
  context->Pick(x, y, Projection(), worldPos, worldDir);
  rayPos = TVector3D::Point(AbsoluteToLocalVector(worldPos).ToPoint3D());
  rayDir = AbsoluteToLocalDirection(worldDir);
  return true;
}

TControl3D* TControl3D::ObjectAtPoint(const TPointF& screenPoint, TPickScan& scan) {
  // Children are tried first. If any child is hit, this object is not tested at all.
  TControl3D* result = PickAmong(Children(), screenPoint, scan);
  if (result || !FitContext() || !Viewport() || !Visible() || !HitTest() ||
      Projection() != scan.Projection) {
    return result;
  }
  IViewport3D& viewport = *Viewport();
  TContext3D& context = *FitContext();
  SyncCamera(viewport, context);
  const TPointF local = viewport.ScreenToLocal(screenPoint);
  TVector3D worldPos, worldDir;
  context.Pick(local.X, local.Y, Projection(), worldPos, worldDir);
  const TVector3D rayPos = TVector3D::Point(AbsoluteToLocalVector(worldPos).ToPoint3D());
  const TVector3D rayDir = AbsoluteToLocalDirection(worldDir);
  TVector3D hit;
  // A miss returns null even when an earlier part of the walk found a hit; PickAmong keeps that
  // one.
  if (!RayCastIntersect(rayPos, rayDir, hit)) return nullptr;
  if (Projection() == TProjection::Camera) {
    // A hit behind the eye is on the pointer's line but out of sight: it never counts.
    if (Dot(hit.XYZ() - worldPos.XYZ(), worldDir.XYZ()) < 0) return nullptr;
    // The distance is measured from the camera's position, or from the ray's origin when there is
    // no active camera.
    TCamera* camera = viewport.ActiveCamera();
    const TPoint3D eye = camera ? camera->AbsolutePosition().XYZ() : worldPos.XYZ();
    const double d = Distance(hit.XYZ(), eye);
    // Only a strictly nearer hit wins. For example, with BestDistance at 5 a hit at 3 wins and
    // sets it to 3, and a later hit at 4 or at 3 returns null, so of equal hits the earlier one
    // stays.
    if (scan.BestDistance > d) {
      scan.BestDistance = float(d);
      return this;
    }
    return nullptr;
  }
  // A Screen-projected hit counts without any distance test.
  return this;
}

bool TControl3D::RayCastIntersect(const TVector3D&, const TVector3D&, TVector3D&) {
  // A plain object has nothing of its own to hit in the viewer.
  return false;
}

void TControl3D::MouseDown(TMouseButton button, TShiftState shift, float x, float y) {
  TVector3D rayPos, rayDir;
  LocalRay(x, y, rayPos, rayDir);
  // The press is recorded on the root before OnMouseDown runs, so the handler already sees this
  // object as pressed.
  if (TViewportRoot* root = PressRoot()) root->SetPressedObject(this);
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y, rayPos, rayDir);
  if (AutoCapture() && Viewport()) Viewport()->SetCaptured(this);
  // A double-click press arms a click for any button and marks it as double; a single press arms a
  // click only for the left button.
  if (shift & kDoubleClick) {
    FPressed = true;
    FDoubleClick = true;
  } else {
    FDoubleClick = false;
    FPressed = button == TMouseButton::Left;
  }
}

void TControl3D::MouseMove(TShiftState shift, float x, float y) {
  TVector3D rayPos, rayDir;
  LocalRay(x, y, rayPos, rayDir);
  if (OnMouseMove) OnMouseMove(this, shift, x, y, rayPos, rayDir);
}

void TControl3D::MouseClick() {
  const TViewportRoot* root = PressRoot();
  // A click needs the root's press, this object's own press flag and the pointer over the object;
  // FPressed is then cleared so the click fires once.
  if (!root || root->PressedObject() != this || !FPressed || !FIsMouseOver) return;
  FPressed = false;
  if (!FDoubleClick) {
    if (OnClick) OnClick(this);
  } else {
    FDoubleClick = false;
    if (OnDblClick) OnDblClick(this);
  }
}

void TControl3D::MouseUp(TMouseButton button, TShiftState shift, float x, float y) {
  if (TViewportRoot* root = PressRoot(); root && root->PressedObject() == this) {
    // MouseClick must come before MouseUp: after MouseUp the press is gone from the root and from
    // FPressed, so no click can follow.
    root->SetPressedObject(nullptr);
  }
  FPressed = false;
  FDoubleClick = false;
  // Without a context, capture is not released and OnMouseUp is not called.
  if (!FitContext()) return;
  TVector3D rayPos, rayDir;
  LocalRay(x, y, rayPos, rayDir);
  if (AutoCapture() && Viewport()) Viewport()->SetCaptured(nullptr);
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y, rayPos, rayDir);
}

void TControl3D::MouseWheel(TShiftState shift, int wheelDelta, bool& handled) {
  if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, handled);
}

void TControl3D::MouseEnter() {
  // FIsMouseOver is what MouseClick requires, so a release after MouseLeave never clicks.
  FIsMouseOver = true;
  if (OnMouseEnter) OnMouseEnter(this);
}

void TControl3D::MouseLeave() {
  FIsMouseOver = false;
  if (OnMouseLeave) OnMouseLeave(this);
}

}  // namespace rt3d
