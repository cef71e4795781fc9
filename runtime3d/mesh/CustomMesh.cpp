/*
 * Places a mesh's data into the shape's box, draws it, bounds it with two spheres and casts rays
 * against it. MeshPlacementMatrix is the common step. Render and DrawnShell apply it followed by
 * the absolute matrix, and RayCastIntersect inverts it to test in the data frame. The data-frame
 * shell is cached and recomputed only when the data's generation changes. A ray cast is first
 * rejected cheaply against the bounding box, then the triangles are walked in index order and the
 * first hit is mapped back out to absolute coordinates.
 */
#include "runtime3d/mesh/CustomMesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime3d/core/Context3D.h"

namespace rt3d {

namespace {

// Extents at or below this leave a Stretch factor at 1 (a flat mesh is not blown up).
constexpr double kMinStretchExtent = 0.0001;

// p' = ((p + t1) scaled by s) + t2.
TMatrix3D Placement(const TPoint3D& t1, const TPoint3D& s, const TPoint3D& t2) {
  // In the row-vector convention the leftmost matrix applies first. For example, t1 (-1,0,0), s
  // (2,2,2) and t2 (0,0,0) send x = 1 to 0 and x = 3 to 4.
  return TMatrix3D::CreateTranslation(t1) * TMatrix3D::CreateScaling(s) *
         TMatrix3D::CreateTranslation(t2);
}

// False for a box with min above max on any axis, NaN included.
bool IsOrdered(const TBoundingBox& b) {
  return b.Left <= b.Right && b.Top <= b.Bottom && b.Near <= b.Far;
}

double StretchFactor(double size, double extent) {
  // For example, size 2 over extent 4 gives 0.5, while an axis of extent 0 keeps the factor 1.
  return extent <= kMinStretchExtent ? 1.0 : size / extent;
}

// Moeller-Trumbore; t is the distance along dir (in units of |dir|), only t >= 0 counts.
bool RayTriangle(const TPoint3D& origin, const TPoint3D& dir, const TPoint3D& v0,
                 const TPoint3D& v1, const TPoint3D& v2, double& t) {
  const double e1[3] = {double(v1.X) - v0.X, double(v1.Y) - v0.Y, double(v1.Z) - v0.Z};
  const double e2[3] = {double(v2.X) - v0.X, double(v2.Y) - v0.Y, double(v2.Z) - v0.Z};
  const double d[3] = {dir.X, dir.Y, dir.Z};
  const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                       d[0] * e2[1] - d[1] * e2[0]};
  const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
  // A ray parallel to the triangle's plane, or a triangle with no area, gives a near-zero
  // determinant and counts as a miss.
  if (std::fabs(det) < 1e-12) return false;
  const double inv = 1.0 / det;
  const double s[3] = {double(origin.X) - v0.X, double(origin.Y) - v0.Y, double(origin.Z) - v0.Z};
  const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) * inv;
  // u and v are barycentric coordinates; the point lies inside the triangle only when u >= 0, v >=
  // 0 and u + v <= 1.
  if (u < 0 || u > 1) return false;
  const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                       s[0] * e1[1] - s[1] * e1[0]};
  const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * inv;
  if (v < 0 || u + v > 1) return false;
  t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv;
  return t >= 0;
}

// Slab test of the ray (t >= 0) against the box.
bool RayMeetsBox(const TPoint3D& origin, const TPoint3D& dir, const TBoundingBox& box) {
  const double lo[3] = {box.Left, box.Top, box.Near};
  const double hi[3] = {box.Right, box.Bottom, box.Far};
  // tMin starts at 0, so a box wholly behind the origin is rejected while a ray that starts inside
  // the box passes.
  double tMin = 0, tMax = INFINITY;
  for (int axis = 0; axis < 3; ++axis) {
    const double o = origin[axis], d = dir[axis];
    // A ray parallel to this axis's slabs meets the box only if its origin lies between them;
    // dividing would give infinities.
    if (d == 0) {
      if (o < lo[axis] || o > hi[axis]) return false;
      continue;
    }
    double t0 = (lo[axis] - o) / d, t1 = (hi[axis] - o) / d;
    if (t0 > t1) std::swap(t0, t1);
    tMin = std::max(tMin, t0);
    tMax = std::min(tMax, t1);
    if (tMin > tMax) return false;
  }
  return true;
}

}  // namespace

TFitResult FitInto(const TBoundingBox& box, const TBoundingBox& area) {
  const double aw = area.Width(), ah = area.Height(), ad = area.Depth();
  // An area with a side <= 0 returns the box unchanged.
  if (aw <= 0 || ah <= 0 || ad <= 0) return {box, 1};
  // The largest ratio decides, so all three sides fit. For example, a box of 4 x 2 x 2 fitted into
  // 2 x 2 x 2 gives ratio 2, and the result is 2 x 1 x 1, centred in the area.
  double ratio = std::max({box.Width() / aw, box.Height() / ah, box.Depth() / ad});
  // A box of no extent cannot be scaled to fit; it is only centred.
  if (!(ratio > 0) || !std::isfinite(ratio)) ratio = 1;
  const double w = box.Width() / ratio, h = box.Height() / ratio, d = box.Depth() / ratio;
  const double cx = (double(area.Left) + area.Right) / 2;
  const double cy = (double(area.Top) + area.Bottom) / 2;
  const double cz = (double(area.Near) + area.Far) / 2;
  TFitResult result;
  result.Ratio = ratio;
  result.Box = {float(cx - w / 2), float(cy - h / 2), float(cz - d / 2),
                float(cx + w / 2), float(cy + h / 2), float(cz + d / 2)};
  return result;
}

TCustomMesh::TCustomMesh(std::string name) : TShape3D(std::move(name)) {
  FData.OnChanged = [this] { RequestFrame(); };
}

TMatrix3D TCustomMesh::MeshPlacementMatrix() const {
  // Resize, and a bounding box with min above max, return a default-constructed matrix.
  if (WrapMode() == TMeshWrapMode::Resize) return {};
  const TBoundingBox& b = FData.GetBoundingBox();
  if (!IsOrdered(b)) return {};
  const double w = Width(), h = Height(), d = Depth();
  // Fit and Stretch first move the data's minimum corner to the origin.
  const TPoint3D toOrigin{-b.Left, -b.Top, -b.Near};
  switch (WrapMode()) {
    case TMeshWrapMode::Original:
      // Original scales the data coordinates directly by the object's size, without moving them to
      // the origin first.
      return TMatrix3D::CreateScaling({float(w), float(h), float(d)});
    case TMeshWrapMode::Fit: {
      const TBoundingBox area{float(-w / 2), float(-h / 2), float(-d / 2),
                              float(w / 2),  float(h / 2),  float(d / 2)};
      const TFitResult fit = FitInto(b, area);
      const auto s = float(1 / fit.Ratio);
      // For example, data spanning 0..4 x 0..2 x 0..2 fitted into a 2 x 2 x 2 object gives ratio 2
      // and scale 0.5. The data is then moved to the fitted box's corner, so x = 4 maps to 4 * 0.5
      // - 1 = 1.
      return Placement(toOrigin, {s, s, s}, {fit.Box.Left, fit.Box.Top, fit.Box.Near});
    }
    case TMeshWrapMode::Stretch: {
      const TPoint3D s{float(StretchFactor(w, b.Width())), float(StretchFactor(h, b.Height())),
                       float(StretchFactor(d, b.Depth()))};
      // Each axis scales on its own to the object's size, then the box is centred on the origin;
      // for example, extent 0..4 into width 2 maps to -1..1.
      return Placement(toOrigin, s, {float(-w / 2), float(-h / 2), float(-d / 2)});
    }
    case TMeshWrapMode::Resize:
      break;
  }
  return {};
}

void TCustomMesh::Render(TContext3D& context) {
  // An empty index buffer draws nothing and sets no matrix.
  if (FData.IndexBuffer().Length() == 0) return;
  // Placement comes first, so the data is fitted into the object's box before the object's
  // absolute transform applies.
  context.SetMatrix(MeshPlacementMatrix() * AbsoluteMatrix());
  context.DrawTriangles(FData.VertexBuffer(), FData.IndexBuffer(), AbsoluteOpacity(),
                        RenderingMaterial());
}

namespace {

// The least and the most a matrix's linear part stretches a vector: the square roots of the
// smallest and largest eigenvalues of L Lt (closed form for a symmetric 3 x 3 matrix), each
// widened a little against rounding.
void Stretches(const TMatrix3D& m, double& least, double& most) {
  // a = L Lt, where L is the upper-left 3 x 3 part of m.
  double a[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      a[i][j] = 0;
      for (int k = 0; k < 3; ++k) a[i][j] += double(m[i][k]) * m[j][k];
    }
  }
  const double offDiagonal = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
  double smallest, largest;
  // A diagonal a has its eigenvalues on the diagonal. The general branch would divide by p = 0
  // when all three are equal.
  if (offDiagonal == 0) {
    smallest = std::min({a[0][0], a[1][1], a[2][2]});
    largest = std::max({a[0][0], a[1][1], a[2][2]});
  } else {
    // q is the mean eigenvalue (trace / 3) and p the spread. B = (A - qI) / p has eigenvalues
    // 2cos(phi + 2k pi / 3), with det(B) / 2 = cos(3 phi).
    const double q = (a[0][0] + a[1][1] + a[2][2]) / 3;
    const double p2 = (a[0][0] - q) * (a[0][0] - q) + (a[1][1] - q) * (a[1][1] - q) +
                      (a[2][2] - q) * (a[2][2] - q) + 2 * offDiagonal;
    const double p = std::sqrt(p2 / 6);
    double b[3][3];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) b[i][j] = (a[i][j] - (i == j ? q : 0)) / p;
    }
    const double det = b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) -
                       b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
                       b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0]);
    // The clamp keeps acos defined when rounding pushes det / 2 just past plus or minus 1.
    const double phi = std::acos(std::clamp(det / 2, -1.0, 1.0)) / 3;
    const double third = 2.0943951023931957;  // 2 pi / 3
    largest = q + 2 * p * std::cos(phi);
    // With phi in [0, pi/3], cos(phi) gives the largest root and cos(phi + 2 pi/3) the smallest.
    smallest = q + 2 * p * std::cos(phi + third);
  }
  // max(0, ...) drops tiny negative eigenvalues caused by rounding, so the square root stays
  // defined.
  least = std::sqrt(std::max(0.0, smallest)) * (1 - 1e-6);
  most = std::sqrt(std::max(0.0, largest)) * (1 + 1e-6);
  // If either result is not finite, the widest bounds are used: the inner sphere shrinks to 0 and
  // the outer one becomes infinite.
  if (!std::isfinite(least) || !std::isfinite(most)) least = 0, most = HUGE_VAL;
}

}  // namespace

const TCustomMesh::TDataShell& TCustomMesh::DataShell() const {
  const std::uint64_t generation = FData.Generation();
  // The shell is recomputed only when the data's generation differs from the one it was last built
  // for.
  if (FDataShellGeneration == generation) return FDataShell;
  FDataShellGeneration = generation;
  const TBoundingBox& b = FData.GetBoundingBox();
  TDataShell shell;
  // The bounds are summed in double before halving, so two large floats cannot overflow.
  shell.Centre = {float((double(b.Left) + b.Right) / 2), float((double(b.Top) + b.Bottom) / 2),
                  float((double(b.Near) + b.Far) / 2)};
  const TVertexBuffer& vertices = FData.VertexBuffer();
  const TIndexBuffer& indices = FData.IndexBuffer();
  for (int i = 0; i < vertices.Length(); ++i) {
    // Outer is the distance to the farthest vertex, so a sphere of that radius holds every vertex
    // and therefore every triangle.
    shell.Outer = std::max(shell.Outer, Distance(vertices.Vertex(i), shell.Centre));
  }
  // Every point of a triangle is at least as far from the centre as the triangle's plane.
  shell.Inner = shell.Outer;
  const std::uint32_t count = std::uint32_t(vertices.Length());
  for (int i = 0; i + 2 < indices.Length(); i += 3) {
    const std::uint32_t a = indices.Index(i), b2 = indices.Index(i + 1), c = indices.Index(i + 2);
    // A triangle with an out-of-range index is skipped, as in RayCastIntersect.
    if (a >= count || b2 >= count || c >= count) continue;
    const TPoint3D pa = vertices.Vertex(int(a));
    const TPoint3D normal = Cross(vertices.Vertex(int(b2)) - pa, vertices.Vertex(int(c)) - pa);
    const double length = Length(normal);
    if (!(length > 0)) continue;  // no area: covers nothing
    // The plane's distance from the centre is |n · (pa - c)| / |n|. A mesh with no usable
    // triangles keeps Inner equal to Outer.
    shell.Inner = std::min(shell.Inner, std::fabs(Dot(normal, pa - shell.Centre)) / length);
  }
  FDataShell = shell;
  return FDataShell;
}

bool TCustomMesh::DrawnShell(TPoint3D& centre, float& inner, float& outer) {
  if (FData.IndexBuffer().Length() == 0) return false;
  const TDataShell& shell = DataShell();
  const TMatrix3D m = MeshPlacementMatrix() * AbsoluteMatrix();
  double least = 0, most = 0;
  // A linear map stretches a distance by at least least and at most most, so the scaled radii
  // still enclose and avoid the drawn surface. Translation affects only the centre.
  Stretches(m, least, most);
  centre = TransformPoint(shell.Centre, m);
  inner = float(shell.Inner * least);
  // Rounded up so that the outer sphere never shrinks below the surface.
  outer = std::nextafter(float(shell.Outer * most), std::numeric_limits<float>::infinity());
  return true;
}

bool TCustomMesh::RayCastIntersect(const TVector3D& rayPos, const TVector3D& rayDir,
                                   TVector3D& intersection) {
  const TMatrix3D placement = MeshPlacementMatrix();
  // A flattened placement leaves nothing with an area to hit (and has no inverse).
  if (!(std::fabs(placement.Determinant()) > 1e-30)) return false;
  const TMatrix3D toData = placement.Inverse();
  const TPoint3D origin = TransformPoint(rayPos.XYZ(), toData);
  // The ray direction is transformed as a direction, not as a point, and is not normalised, so t
  // is measured in its data-frame length.
  const TPoint3D dir = (TVector3D::Direction(rayDir.XYZ()) * toData).XYZ();
  // The box test rejects most misses before the triangles are walked.
  if (!RayMeetsBox(origin, dir, FData.GetBoundingBox())) return false;

  const TVertexBuffer& vertices = FData.VertexBuffer();
  const TIndexBuffer& indices = FData.IndexBuffer();
  const int vertexCount = vertices.Length();
  for (int i = 0; i + 2 < indices.Length(); i += 3) {
    const std::uint32_t a = indices.Index(i), b = indices.Index(i + 1), c = indices.Index(i + 2);
    // A stray index names no vertex; such a triangle is skipped rather than read past the end.
    if (a >= std::uint32_t(vertexCount) || b >= std::uint32_t(vertexCount) ||
        c >= std::uint32_t(vertexCount)) {
      continue;
    }
    double t;
    if (!RayTriangle(origin, dir, vertices.Vertex(int(a)), vertices.Vertex(int(b)),
                     vertices.Vertex(int(c)), t)) {
      continue;
    }
    const TPoint3D inData{float(origin.X + t * dir.X), float(origin.Y + t * dir.Y),
                          float(origin.Z + t * dir.Z)};
    // The hit is rebuilt in the data frame, then taken through the placement to local coordinates
    // and on to absolute ones.
    const TPoint3D local = TransformPoint(inData, placement);
    intersection = LocalToAbsoluteVector(TVector3D::Point(local));
    return true;
  }
  return false;
}

}  // namespace rt3d
