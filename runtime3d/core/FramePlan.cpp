#include "runtime3d/core/FramePlan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime3d/core/Context3D.h"
#include "runtime3d/core/Control3D.h"

namespace rt3d {

namespace {

struct TPlane {
  TPoint3D Normal;  // unit length
  double Offset = 0;
  // Signed distance; positive on the inner side.
  double Distance(const TPoint3D& p) const { return Dot(Normal, p) + Offset; }
};

// The inner side of a clip inequality sum_j k_j * clip_j >= 0, in world coordinates.
TPlane ClipPlane(const TMatrix3D& m, const double k[4]) {
  double n[3], d = 0;
  for (int i = 0; i < 3; ++i) {
    n[i] = 0;
    for (int j = 0; j < 4; ++j) n[i] += k[j] * m[i][j];
  }
  for (int j = 0; j < 4; ++j) d += k[j] * m[3][j];
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(length > 0)) return {{0, 0, 0}, 1};  // degenerate: keeps everything
  return {{float(n[0] / length), float(n[1] / length), float(n[2] / length)}, d / length};
}

struct TItem {
  TControl3D* Object = nullptr;
  bool Free = false;
  bool Neutral = false;  // draws nothing
  bool Shell = false;
  TPoint3D Centre;
  float Inner = 0, Outer = 0;
  double EyeDistance = 0;
  bool Culled = false;
};

// No point of one shell can be at the other's depth: they are apart, or one lies wholly
// inside the other's inner sphere. The margin keeps surfaces that nearly touch apart after
// depth quantisation.
bool ShellsApart(const TItem& a, const TItem& b) {
  const double d = Distance(a.Centre, b.Centre);
  const double margin = 1e-3 * std::max(a.Outer, b.Outer);
  return d > double(a.Outer) + b.Outer + margin || d + a.Outer + margin < b.Inner ||
         d + b.Outer + margin < a.Inner;
}

}  // namespace

bool DrawsNothing(const TControl3D& object) {
  if (object.OnRender || object.DrawsItself()) return false;
  for (const TControl3D* child : object.RenderingList()) {
    if (child->Visible() && !DrawsNothing(*child)) return false;
  }
  return true;
}

bool IsOrderFree(TControl3D& object) {
  if (!object.ZWrite() || object.Projection() != TProjection::Camera || object.OnRender ||
      !object.DrawsItself()) {
    return false;
  }
  for (const TControl3D* child : object.RenderingList()) {
    if (child->Visible() && !DrawsNothing(*child)) return false;
  }
  // Drawn without blending (Opaque), its pixels replace what was there either way.
  return object.Opaque() || object.GivesOpaquePixels();
}

namespace {

// The frame's clip planes in world coordinates, inner sides positive.
struct TViewPlanes {
  TPlane Sides[5];  // left, right, bottom, top, far
  TPlane Near;      // z >= 0
  TPlane WideNear;  // z >= -w: keeps more than the near plane must
};

TViewPlanes ViewPlanes(const TMatrix3D& viewProjection) {
  static const double kSides[5][4] = {
      {1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, -1, 1}};
  static const double kNear[4] = {0, 0, 1, 0};
  static const double kWideNear[4] = {0, 0, 1, 1};
  TViewPlanes planes;
  for (int i = 0; i < 5; ++i) planes.Sides[i] = ClipPlane(viewProjection, kSides[i]);
  planes.Near = ClipPlane(viewProjection, kNear);
  planes.WideNear = ClipPlane(viewProjection, kWideNear);
  return planes;
}

// Each object as the plan sees it: order-free or not, drawing nothing, and the shell it
// draws within, with its distance from the eye.
std::vector<TItem> DescribeObjects(const std::vector<TControl3D*>& objects, const TPoint3D& eye) {
  std::vector<TItem> items;
  items.reserve(objects.size());
  for (TControl3D* object : objects) {
    TItem item;
    item.Object = object;
    item.Free = IsOrderFree(*object);
    item.Neutral = !item.Free && DrawsNothing(*object);
    item.Shell = item.Free && object->DrawnShell(item.Centre, item.Inner, item.Outer) &&
                 std::isfinite(item.Outer) && item.Outer >= 0 && std::isfinite(item.Inner) &&
                 std::isfinite(item.Centre.X) && std::isfinite(item.Centre.Y) &&
                 std::isfinite(item.Centre.Z);
    if (item.Shell) item.EyeDistance = Distance(eye, item.Centre);
    items.push_back(item);
  }
  return items;
}

// Outside the view: wholly beyond one of the planes (the near one counts only as far as
// z >= -w, which keeps more than it must).
void CullOutsideView(std::vector<TItem>& items, const TViewPlanes& planes) {
  for (TItem& item : items) {
    if (!item.Shell) continue;
    for (const TPlane& plane : planes.Sides) {
      if (plane.Distance(item.Centre) < -double(item.Outer)) item.Culled = true;
    }
    if (planes.WideNear.Distance(item.Centre) < -double(item.Outer)) item.Culled = true;
  }
}

// Whether the item can hide others: a closed convex shell drawn whole, in the view and clear
// of the near and far planes, with the eye outside it.
bool CanOcclude(const TItem& item, const TViewPlanes& planes) {
  return item.Shell && !item.Culled && item.Object->IsClosedConvex() && item.Inner > 0 &&
         item.EyeDistance > item.Outer && !(planes.Near.Distance(item.Centre) <= item.Outer) &&
         !(planes.Sides[4].Distance(item.Centre) <= item.Outer);
}

// Hidden: inside the cone from the eye around an occluder's inner sphere and wholly beyond
// the occluder's centre, so every ray to it meets the occluder's front first. Only a nearer
// occluder can hide another, so taking them nearest first settles each one's own fate
// before it hides anything.
void CullHidden(std::vector<TItem>& items, const TPoint3D& eye, const TViewPlanes& planes) {
  std::vector<const TItem*> byDistance;
  for (const TItem& item : items) {
    if (item.Shell) byDistance.push_back(&item);
  }
  std::stable_sort(byDistance.begin(), byDistance.end(),
                   [](const TItem* a, const TItem* b) { return a->EyeDistance < b->EyeDistance; });
  for (const TItem* candidate : byDistance) {
    const TItem& occluder = *candidate;
    if (!CanOcclude(occluder, planes)) continue;
    const double coneAngle = std::asin(occluder.Inner / occluder.EyeDistance);
    const TPoint3D toOccluder = Normalize(occluder.Centre - eye);
    for (TItem& item : items) {
      if (&item == &occluder || !item.Shell || item.Culled) continue;
      if (item.EyeDistance - item.Outer <= occluder.EyeDistance) continue;
      const double cosine = std::clamp(Dot(toOccluder, Normalize(item.Centre - eye)), -1.0, 1.0);
      const double angle = std::acos(cosine);
      const double itemAngle = std::asin(std::min(1.0, item.Outer / item.EyeDistance));
      // A small allowance for rounding in the angles.
      if (angle + itemAngle < coneAngle - 1e-6) item.Culled = true;
    }
  }
}

// A run of order-free objects nearest first, an object around the eye (a sky) last; kept
// as it is when two of its surfaces could meet.
void OrderRun(std::vector<TItem*>& run) {
  for (std::size_t a = 0; a < run.size(); ++a) {
    if (!run[a]->Shell) return;
    for (std::size_t b = a + 1; b < run.size(); ++b) {
      if (!ShellsApart(*run[a], *run[b])) return;
    }
  }
  auto key = [](const TItem* item) {
    return item->EyeDistance < item->Outer ? std::numeric_limits<double>::infinity()
                                           : item->EyeDistance - item->Outer;
  };
  std::stable_sort(run.begin(), run.end(),
                   [&](const TItem* a, const TItem* b) { return key(a) < key(b); });
}

// The objects to draw, in order: the others in their places, each run of order-free objects
// (and of objects that draw nothing, which go first) ordered without what was culled.
std::vector<TControl3D*> DrawingOrder(std::vector<TItem>& items) {
  std::vector<TControl3D*> planned;
  planned.reserve(items.size());
  std::size_t i = 0;
  while (i < items.size()) {
    if (!items[i].Free && !items[i].Neutral) {
      planned.push_back(items[i].Object);
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < items.size() && (items[end].Free || items[end].Neutral)) ++end;
    std::vector<TItem*> run;
    for (std::size_t k = i; k < end; ++k) {
      if (items[k].Neutral) {
        planned.push_back(items[k].Object);
      } else if (!items[k].Culled) {
        run.push_back(&items[k]);
      }
    }
    OrderRun(run);
    for (const TItem* item : run) planned.push_back(item->Object);
    i = end;
  }
  return planned;
}

}  // namespace

std::vector<TControl3D*> PlanFrame(const std::vector<TControl3D*>& objects, const TMatrix3D& camera,
                                   const TMatrix3D& projection) {
  const TMatrix3D viewProjection = camera * projection;
  const TPoint3D eye = TransformPoint({0, 0, 0}, camera.Inverse());
  const TViewPlanes planes = ViewPlanes(viewProjection);
  std::vector<TItem> items = DescribeObjects(objects, eye);
  CullOutsideView(items, planes);
  CullHidden(items, eye, planes);
  return DrawingOrder(items);
}

}  // namespace rt3d
