/*
 * Implements TControl3D, the base of 3D scene objects. Writes to Position, Scale, RotationCenter
 * and RotationAngle rebuild a cached local matrix. Rotation writes turn the quaternion by the
 * wrapped difference from the last raw angle. Absolute matrix and opacity are computed lazily and
 * marked stale through the whole 3D subtree when something above changes. RequestFrame reaches the
 * viewport only for a visible, attached object that is not being destroyed and not inside an
 * update bracket. Drawing sets the render state, draws the object, then draws its children in the
 * order SortRenderingList gives: by material, opaque before translucent, far before near.
 */
#include "runtime3d/core/Control3D.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "runtime3d/core/Camera.h"
#include "runtime3d/core/Context3D.h"
#include "runtime3d/core/ViewportRoot.h"

namespace rt3d {

namespace {

// Near-identity factors are left out of the local matrix.
constexpr double kScaleTolerance = 0.0001;
constexpr double kAngleTolerance = 0.0001;
// Centre and position use a coarser tolerance than scale and angle, so a centre within 0.001 of
// the origin on every axis rotates about the origin itself.
constexpr double kCenterTolerance = 0.001;
constexpr double kPositionTolerance = 0.001;

// Index 0, 1, 2 is the X, Y, Z axis, matching the axis numbers the RotationAngle callbacks pass.
TPoint3D UnitAxis(int axis) {
  TPoint3D a;
  a[axis] = 1;
  return a;
}

// The angle reaches the quaternion as a 32-bit float, which is what makes the orientation
// texts come out as they do (45 degrees gives 0.382683455944061).
TQuaternion3D AxisDelta(int axis, float deltaDegrees) {
  return TQuaternion3D::Create(UnitAxis(axis), float((long double)deltaDegrees * kDegToRad));
}

}  // namespace

TControl3D::TControl3D(std::string name)
    : TTreeObject(std::move(name)),
      FPosition(std::make_unique<TPosition3D>()),
      FScale(std::make_unique<TPosition3D>(TPoint3D{1, 1, 1})),
      FRotationAngle(std::make_unique<TPosition3D>()),
      FRotationCenter(std::make_unique<TPosition3D>()) {
  // Position, scale and centre rebuild the matrix at once; angle writes go through the delta
  // handlers below.
  FPosition->OnChange = [this] { RebuildLocalMatrix(); };
  FScale->OnChange = [this] { RebuildLocalMatrix(); };
  FRotationCenter->OnChange = [this] { RebuildLocalMatrix(); };
  // The orientation adds up the differences between writes: a NaN or infinite angle
  // would stay in it until every angle came back to zero.
  FRotationAngle->SetFiniteOnly(true);
  FRotationAngle->OnChange = [this] { RotationAnglePointChanged(); };
  FRotationAngle->OnChangeX = [this] { RotationAngleXChanged(); };
  FRotationAngle->OnChangeY = [this] { RotationAngleYChanged(); };
  FRotationAngle->OnChangeZ = [this] { RotationAngleZChanged(); };
}

TControl3D::~TControl3D() {
  // Marking the destruction first makes RequestFrame and ChildRemoved skip their frame requests
  // and re-sorts while the children are deleted.
  BeginDestroy();
  // Children go first, while this object can still answer their questions; then leave the
  // parent while it can still see that a 3D object is leaving.
  while (!Children().empty()) delete Children().back();
  if (Parent()) Parent()->RemoveObject(this);
}

// --- Rotation -----------------------------------------------------------------------------

void TControl3D::RotationAngleAxisChanged(int axis) {
  // The turn is the wrapped difference from the last raw write. Example: writing 370 after 0 turns
  // by 10, shows 10 in RotationAngle, but keeps 370 as the saved angle, so the next delta is
  // measured from 370.
  const float v = FRotationAngle->Component(axis);
  const float delta = Wrap360((long double)v - FSavedRotationAngle[axis]);
  // A write whose wrapped difference is zero changes nothing: no turn, no rebuild, no saved or
  // stored angle.
  if (delta == 0) return;
  FQuaternion = FQuaternion * AxisDelta(axis, delta);
  // The rebuild still sees the unwrapped point; if all three angles read as zero it resets the
  // quaternion and saved angles before this axis's saved angle is written.
  RebuildLocalMatrix();
  FSavedRotationAngle[axis] = v;
  TPoint3D stored = FRotationAngle->Point();
  stored[axis] = Wrap360(v);
  FRotationAngle->SetPoint3DNoChange(stored);
}

// Applies the axis turns in X, Y, Z order onto the quaternion. Example: (90,0,370) after zeros
// turns X by 90 and Z by 10, stores (90,0,10) and saves (90,0,370). Only changed axes are wrapped
// in the stored point.
void TControl3D::RotationAnglePointChanged() {
  TPoint3D p = FRotationAngle->Point();
  const TPoint3D raw = p;
  bool changed = false;
  for (int axis = 0; axis < 3; ++axis) {
    const float delta = Wrap360((long double)raw[axis] - FSavedRotationAngle[axis]);
    if (delta == 0) continue;
    FQuaternion = FQuaternion * AxisDelta(axis, delta);
    p[axis] = Wrap360(p[axis]);
    changed = true;
  }
  if (!changed) return;
  FSavedRotationAngle = raw;
  // Stored without a change callback, so this handler is not re-entered.
  FRotationAngle->SetPoint3DNoChange(p);
  RebuildLocalMatrix();
}

// The identity quaternion makes the rebuild drop any rotation; the angles are then zeroed
// silently, with no callback.
void TControl3D::ResetRotationAngle() {
  FQuaternion = TQuaternion3D::Identity();
  RebuildLocalMatrix();
  FRotationAngle->SetPoint3DNoChange({});
  FSavedRotationAngle = {};
}

// Copies the shown angles and the quaternion but not the other object's saved angles, so later
// writes here are measured from this object's own saved angles.
void TControl3D::CopyRotationFrom(const TControl3D& other) {
  FRotationAngle->SetPoint3DNoChange(other.RotationAngle().Point());
  FQuaternion = other.FQuaternion;
  RebuildLocalMatrix();
}

// Row-vector order (points are multiplied as v * M): scale first, then rotation about the centre
// (move by -c, rotate, move back), then position. Factors within tolerance of identity are
// skipped.
void TControl3D::RebuildLocalMatrix() {
  TMatrix3D m;
  const TPoint3D& s = FScale->Point();
  if (!SameValue(s.X, 1, kScaleTolerance) || !SameValue(s.Y, 1, kScaleTolerance) ||
      !SameValue(s.Z, 1, kScaleTolerance)) {
    m = m * TMatrix3D::CreateScaling(s);
  }
  const TPoint3D& a = FRotationAngle->Point();
  if (SameValue(a.X, 0, kAngleTolerance) && SameValue(a.Y, 0, kAngleTolerance) &&
      SameValue(a.Z, 0, kAngleTolerance)) {
    // All angles at zero: whatever the deltas added up to, the orientation snaps back.
    FSavedRotationAngle = {};
    FQuaternion = TQuaternion3D::Identity();
  } else {
    const TMatrix3D r = FQuaternion.ToMatrix();
    const TPoint3D& c = FRotationCenter->Point();
    if (SameValue(c.X, 0, kCenterTolerance) && SameValue(c.Y, 0, kCenterTolerance) &&
        SameValue(c.Z, 0, kCenterTolerance)) {
      m = m * r;
    } else {
      m = m * (TMatrix3D::CreateTranslation(-c) * r * TMatrix3D::CreateTranslation(c));
    }
  }
  const TPoint3D& p = FPosition->Point();
  if (!SameValue(p.X, 0, kPositionTolerance) || !SameValue(p.Y, 0, kPositionTolerance) ||
      !SameValue(p.Z, 0, kPositionTolerance)) {
    m = m * TMatrix3D::CreateTranslation(p);
  }
  FLocalMatrix = m;
  // The matrix changed, so the whole 3D subtree's absolute matrices go stale and the children's
  // distances for the drawing order may have changed.
  InvalidateAbsoluteMatrix();
  RebuildRenderingList();
  RequestFrame();
}

// --- The rotation as quaternion text -------------------------------------------------------

std::string TControl3D::RotationQuaternionText() const {
  // Components go out x, y, z, w, each float widened to double and printed with 15 significant
  // digits.
  if (FQuaternion == TQuaternion3D::Identity()) return {};
  const float values[4] = {FQuaternion.ImagPart.X, FQuaternion.ImagPart.Y, FQuaternion.ImagPart.Z,
                           FQuaternion.RealPart};
  std::string text = "(";
  for (int i = 0; i < 4; ++i) {
    char buffer[32];
    // to_chars is locale-independent: the decimal separator is always ".".
    auto result = std::to_chars(buffer, buffer + sizeof buffer, double(values[i]),
                                std::chars_format::general, 15);
    if (i > 0) text += ',';
    text.append(buffer, result.ptr);
  }
  text += ')';
  return text;
}

// Splits at "(", "," and ")". Pieces 1 to 4 are x, y, z, w, each trimmed of spaces and one leading
// "+". Parsing stops at the first missing, empty or not wholly numeric piece, keeping what was
// already written: "(1,2,x,4)" sets only x and y.
void TControl3D::SetRotationQuaternionText(std::string_view text) {
  // Pieces between the separators "(", "," and ")"; the first (before "(") is skipped.
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ',' || text[i] == '(' || text[i] == ')') {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  float* targets[4] = {&FQuaternion.ImagPart.X, &FQuaternion.ImagPart.Y, &FQuaternion.ImagPart.Z,
                       &FQuaternion.RealPart};
  for (int i = 0; i < 4; ++i) {
    if (size_t(i + 1) >= pieces.size()) return;
    std::string_view piece = pieces[i + 1];
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    float value = 0;
    auto result = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (result.ec != std::errc() || result.ptr != piece.data() + piece.size() || piece.empty()) {
      return;
    }
    *targets[i] = value;
  }
}

// --- Absolute matrices and opacity --------------------------------------------------------

TControl3D* TControl3D::ParentControl3D() const {
  // Null both for no parent and for a non-3D parent such as the viewport root.
  return dynamic_cast<TControl3D*>(Parent());
}

// Local then parent, in row-vector order; asking the parent may recompute its own stale matrix
// first, up the chain. The inverse is refreshed together with the matrix.
void TControl3D::RecalcAbsolute() {
  if (TControl3D* parent = ParentControl3D()) {
    FAbsoluteMatrix = FLocalMatrix * parent->AbsoluteMatrix();
  } else {
    FAbsoluteMatrix = FLocalMatrix;
  }
  FInvAbsoluteMatrix = FAbsoluteMatrix.Inverse();
  FRecalcAbsolute = false;
}

const TMatrix3D& TControl3D::AbsoluteMatrix() {
  if (FRecalcAbsolute) RecalcAbsolute();
  return FAbsoluteMatrix;
}

const TMatrix3D& TControl3D::InvertAbsoluteMatrix() {
  if (FRecalcAbsolute) RecalcAbsolute();
  return FInvAbsoluteMatrix;
}

float TControl3D::AbsoluteOpacity() {
  if (FRecalcOpacity) {
    const TControl3D* parent = ParentControl3D();
    FAbsoluteOpacity =
        parent ? float(double(FOpacity) * const_cast<TControl3D*>(parent)->AbsoluteOpacity())
               : FOpacity;
    FRecalcOpacity = false;
  }
  return FAbsoluteOpacity;
}

// Walks 3D children only; a non-3D child and whatever lies below it are not visited.
void TControl3D::InvalidateAbsoluteMatrix() {
  FRecalcAbsolute = true;
  for (TTreeObject* child : Children()) {
    if (auto* control = dynamic_cast<TControl3D*>(child)) control->InvalidateAbsoluteMatrix();
  }
}

void TControl3D::InvalidateAbsoluteOpacity() {
  FRecalcOpacity = true;
  for (TTreeObject* child : Children()) {
    if (auto* control = dynamic_cast<TControl3D*>(child)) control->InvalidateAbsoluteOpacity();
  }
}

// w = 0 leaves the translation out, so only rotation and scale turn the vector before it is
// normalized.
TVector3D TControl3D::LocalToAbsoluteDirection(const TVector3D& v) {
  const TPoint3D p = (TVector3D{v.X, v.Y, v.Z, 0} * AbsoluteMatrix()).ToPoint3D();
  return TVector3D::Direction(Normalize(p));
}

TVector3D TControl3D::AbsoluteToLocalDirection(const TVector3D& v) {
  const TPoint3D p = (TVector3D{v.X, v.Y, v.Z, 0} * InvertAbsoluteMatrix()).ToPoint3D();
  return TVector3D::Direction(Normalize(p));
}

// --- Box size and flags --------------------------------------------------------------------

void TControl3D::SetWidth(float value) {
  // Exact comparison; during loading BoxSizeChanged still runs but no frame is asked for.
  if (FWidth == value) return;
  FWidth = value;
  BoxSizeChanged();
  if (!IsLoading()) RequestFrame();
}

void TControl3D::SetHeight(float value) {
  if (FHeight == value) return;
  FHeight = value;
  BoxSizeChanged();
  if (!IsLoading()) RequestFrame();
}

void TControl3D::SetDepth(float value) {
  if (FDepth == value) return;
  FDepth = value;
  BoxSizeChanged();
  if (!IsLoading()) RequestFrame();
}

// Each setter that changes its value calls BoxSizeChanged itself, so one call can bring up to
// three of them.
void TControl3D::SetSize(float width, float height, float depth) {
  if (FWidth == width && FHeight == height && FDepth == depth) return;
  SetWidth(width);
  SetHeight(height);
  SetDepth(depth);
}

// One of the two requests is always skipped by RequestFrame's visibility check, so exactly one
// frame is asked for whether the object is being shown or hidden.
void TControl3D::SetVisible(bool value) {
  if (FVisible == value) return;
  RequestFrame();
  FVisible = value;
  RequestFrame();
}

void TControl3D::SetOpacity(float value) {
  if (std::isnan(value)) return;  // would poison every absolute opacity below
  // Example: 1.5 becomes 1, and if the opacity was already 1 nothing is invalidated.
  value = std::clamp(value, 0.0f, 1.0f);
  if (FOpacity == value) return;
  FOpacity = value;
  InvalidateAbsoluteOpacity();
  AdvanceLookGeneration();
  RequestFrame();
}

void TControl3D::SetZWrite(bool value) {
  if (FZWrite == value) return;
  FZWrite = value;
  AdvanceLookGeneration();
  RequestFrame();
}

void TControl3D::SetOpaque(bool value) {
  if (FOpaque == value) return;
  FOpaque = value;
  AdvanceLookGeneration();
  RequestFrame();
}

void TControl3D::SetTwoSide(bool value) {
  if (FTwoSide == value) return;
  FTwoSide = value;
  AdvanceLookGeneration();
  RequestFrame();
}

void TControl3D::SetProjection(TProjection value) {
  if (FProjection == value) return;
  FProjection = value;
  AdvanceLookGeneration();
  RequestFrame();
}

void TControl3D::RequestFrame() {
  // FUpdating > 0 means an open BeginUpdate bracket; EndUpdate makes the request when the
  // outermost bracket closes.
  if (!FVisible || !FViewport || IsDestroying() || FUpdating > 0) return;
  FViewport->RequestFrame();
}

void TControl3D::EndUpdate() {
  // Does nothing when no bracket is open; nested brackets rebuild and request only at the
  // outermost close.
  if (FUpdating > 0 && --FUpdating == 0) {
    RebuildRenderingList();
    RequestFrame();
  }
}

// --- Tree ---------------------------------------------------------------------------------

TContext3D* TControl3D::FitContext() const {
  return FViewport ? FViewport->FitContext() : nullptr;
}

void TControl3D::SetNewViewport(IViewport3D* viewport) {
  FViewport = viewport;
  for (TTreeObject* child : Children()) {
    if (auto* control = dynamic_cast<TControl3D*>(child)) control->SetNewViewport(viewport);
  }
}

// The viewport comes from a 3D parent or a viewport root; any other parent or none leaves the
// subtree with none.
void TControl3D::ParentChanged() {
  IViewport3D* viewport = nullptr;
  if (TControl3D* parent = ParentControl3D()) {
    viewport = parent->Viewport();
  } else if (auto* root = dynamic_cast<TViewportRoot*>(Parent())) {
    viewport = root->Viewport();
  }
  if (viewport != FViewport) SetNewViewport(viewport);
  InvalidateAbsoluteMatrix();
  InvalidateAbsoluteOpacity();
}

void TControl3D::ChildAdded(TTreeObject* child) {
  if (dynamic_cast<TControl3D*>(child)) RebuildRenderingList();
}

void TControl3D::ChildRemoved(TTreeObject* child) {
  // Dropped before the destruction check, so the list holds no pointer to the leaving child even
  // while this object is being destroyed.
  std::erase_if(FRenderingList, [child](TControl3D* c) { return c == child; });
  if (IsDestroying()) return;
  RebuildRenderingList();
  RequestFrame();
}

void TControl3D::Loaded() {
  RebuildLocalMatrix();
}

void TControl3D::RebuildRenderingList() {
  // Skipped inside an update bracket; EndUpdate rebuilds the list when the bracket closes.
  if (FUpdating > 0) return;
  SortRenderingList(Children(), FRenderingList);
}

const TPropertyInfo* TControl3D::FindProperty(std::string_view name) const {
  // The four placement entries have no getter or setter and hand out their sub-object; the rest
  // are float properties. Names not found here are looked up in TTreeObject.
  static constexpr TPropertyInfo kProperties[] = {
      {"Position", nullptr, nullptr,
       [](TPersistent& o) -> TPersistent* { return &static_cast<TControl3D&>(o).Position(); }},
      {"Scale", nullptr, nullptr,
       [](TPersistent& o) -> TPersistent* { return &static_cast<TControl3D&>(o).Scale(); }},
      {"RotationAngle", nullptr, nullptr,
       [](TPersistent& o) -> TPersistent* { return &static_cast<TControl3D&>(o).RotationAngle(); }},
      {"RotationCenter", nullptr, nullptr,
       [](TPersistent& o) -> TPersistent* {
         return &static_cast<TControl3D&>(o).RotationCenter();
       }},
      {"Opacity", [](const TPersistent& o) { return static_cast<const TControl3D&>(o).Opacity(); },
       [](TPersistent& o, float v) { static_cast<TControl3D&>(o).SetOpacity(v); }},
      {"Width", [](const TPersistent& o) { return static_cast<const TControl3D&>(o).Width(); },
       [](TPersistent& o, float v) { static_cast<TControl3D&>(o).SetWidth(v); }},
      {"Height", [](const TPersistent& o) { return static_cast<const TControl3D&>(o).Height(); },
       [](TPersistent& o, float v) { static_cast<TControl3D&>(o).SetHeight(v); }},
      {"Depth", [](const TPersistent& o) { return static_cast<const TControl3D&>(o).Depth(); },
       [](TPersistent& o, float v) { static_cast<TControl3D&>(o).SetDepth(v); }},
  };
  if (const TPropertyInfo* info = FindPropertyIn(kProperties, name)) return info;
  return TTreeObject::FindProperty(name);
}

// --- Drawing ------------------------------------------------------------------------------

void TControl3D::RenderInternal(TContext3D& context) {
  // The absolute matrix is set before the state, so Render and OnRender both draw with this
  // object's placement.
  context.SetMatrix(AbsoluteMatrix());
  TRenderState state;
  state.DepthWrite = state.DepthTest = FZWrite;
  state.Faces = FTwoSide ? TFaceCulling::ShowAll : TFaceCulling::ShowFront;
  // Blending a pixel of alpha 1 leaves nothing of what was behind it: drawn without blending,
  // the picture is the same and every pixel costs less.
  state.Blend = !(FOpaque || GivesOpaquePixels());
  context.SetRenderState(state);
  Render(context);
  if (OnRender) OnRender(this, context);
  RenderChildren(context);
}

bool TControl3D::GivesOpaquePixels() {
  const IMaterial* material = RenderingMaterial();
  // Needs both an opaque material and a full absolute opacity; an object with no material never
  // counts as opaque here.
  return material && material->IsOpaque() && AbsoluteOpacity() >= 1;
}

void TControl3D::RenderChildren(TContext3D& context) {
  // A hidden child is skipped together with its whole subtree.
  for (TControl3D* child : FRenderingList) {
    if (child->Visible()) child->RenderInternal(context);
  }
}

// --- Drawing order ------------------------------------------------------------------------

TMaterialOrder::TMaterialOrder(const std::vector<TControl3D*>& siblings) {
  // The first appearance fixes a material's place; a later sibling with the same material adds
  // nothing.
  for (const TControl3D* sibling : siblings) {
    const IMaterial* material = sibling->RenderingMaterial();
    if (material && std::find(FSeen.begin(), FSeen.end(), material) == FSeen.end()) {
      FSeen.push_back(material);
    }
  }
}

std::size_t TMaterialOrder::Rank(const IMaterial* material) const {
  if (!material) return 0;
  // A material not seen gives find's end position, so its rank is one past all seen materials.
  return std::size_t(std::find(FSeen.begin(), FSeen.end(), material) - FSeen.begin()) + 1;
}

int TRenderingCompare(TControl3D* left, TControl3D* right, const TMaterialOrder& materials) {
  // Objects that share a material are drawn together.
  const IMaterial* a = left->RenderingMaterial();
  const IMaterial* b = right->RenderingMaterial();
  if (a != b) return materials.Rank(a) < materials.Rank(b) ? -1 : 1;
  // If either object leaves depth writing off, the two compare equal and the stable sort keeps
  // their sibling order.
  if (!left->ZWrite() || !right->ZWrite()) return 0;
  const bool leftTranslucent = left->Opacity() < 1;
  const bool rightTranslucent = right->Opacity() < 1;
  // Translucent objects go after opaque ones so they blend over what is already drawn.
  if (leftTranslucent && !rightTranslucent) return 1;
  if (!leftTranslucent && rightTranslucent) return -1;
  TContext3D* context = left->FitContext();
  if (!context || !right->FitContext()) return 0;
  const TMatrix3D& camera = context->CurrentCameraMatrix();
  // The eye position is read from row 3 (the translation row) of the camera matrix.
  const TPoint3D eye{camera[3][0], camera[3][1], camera[3][2]};
  const double dL = Distance(left->AbsolutePosition().XYZ(), eye);
  const double dR = Distance(right->AbsolutePosition().XYZ(), eye);
  // An object with a NaN distance goes first; two NaNs compare equal.
  if (std::isnan(dL) && std::isnan(dR)) return 0;
  if (std::isnan(dR)) return 1;
  if (std::isnan(dL)) return -1;
  // Positive when the left object is nearer. Example: dL = 10 and dR = 4.5 give trunc(-5.5) = -5,
  // so the farther left object is drawn first. Any difference under 1 gives 0.
  return int(std::trunc(dR - dL));
}

void SortRenderingList(const std::vector<TTreeObject*>& children, std::vector<TControl3D*>& list) {
  list.clear();
  for (TTreeObject* child : children) {
    if (auto* control = dynamic_cast<TControl3D*>(child)) list.push_back(control);
  }
  // Zero or one 3D child needs no sort and no material order.
  if (list.size() < 2) return;
  // A merge sort stays memory-safe even though the comparison is not a strict ordering
  // (distances closer than 1 compare equal).
  const TMaterialOrder materials(list);
  std::stable_sort(list.begin(), list.end(), [&materials](TControl3D* l, TControl3D* r) {
    return TRenderingCompare(l, r, materials) < 0;
  });
}

// --- TDummy ---------------------------------------------------------------------------------

TDummy::TDummy(std::string name) : TControl3D(std::move(name)) {
  // Helper objects are never hit by picking.
  SetHitTest(false);
}

}  // namespace rt3d
