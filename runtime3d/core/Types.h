#pragma once
// Small shared types: colours, pointer and gesture event arguments, projections.

#include <cstdint>

#include "runtime3d/math/Math3D.h"

namespace rt3d {

// 32-bit colour written 0xAARRGGBB.
using TAlphaColor = std::uint32_t;
// Fully transparent: where a colour may be left out, it stands for none.
inline constexpr TAlphaColor kNoColor = 0x00000000;
inline constexpr TAlphaColor kBlack = 0xFF000000;
inline constexpr TAlphaColor kWhite = 0xFFFFFFFF;
inline constexpr TAlphaColor kAqua = 0xFF00FFFF;
inline constexpr TAlphaColor kRed = 0xFFFF0000;

// A colour as shader input: (R/255, G/255, B/255, A/255).
TVector3D ColorToVector(TAlphaColor color);

// Modifier and button state of pointer and key events: a set of the flags below.
using TShiftState = std::uint16_t;
inline constexpr TShiftState kShiftKey = 1 << 0;
inline constexpr TShiftState kAltKey = 1 << 1;
inline constexpr TShiftState kCtrlKey = 1 << 2;
inline constexpr TShiftState kLeftButton = 1 << 3;
inline constexpr TShiftState kRightButton = 1 << 4;
inline constexpr TShiftState kMiddleButton = 1 << 5;
inline constexpr TShiftState kDoubleClick = 1 << 6;
inline constexpr TShiftState kTouchInput = 1 << 7;
inline constexpr TShiftState kPenInput = 1 << 8;
inline constexpr TShiftState kCommandKey = 1 << 9;
inline constexpr TShiftState kHorizontalScroll = 1 << 10;

enum class TMouseButton { Left, Right, Middle };

// Where a gesture event stands in its gesture: a set of the flags below (none: a step in
// between; inertia counts as such a step).
using TGestureFlags = std::uint8_t;
inline constexpr TGestureFlags kGestureBegin = 1 << 0;
inline constexpr TGestureFlags kGestureInertia = 1 << 1;
inline constexpr TGestureFlags kGestureEnd = 1 << 2;

// Gesture identifiers the viewer meets: two drawn strokes, and from Zoom on the interactive
// gestures in the order of TInteractiveGesture.
enum class TGestureId : std::int16_t {
  None = 0,
  DrawnLeft = 1,
  DrawnRight = 2,
  Zoom = 259,
  Pan = 260,
  Rotate = 261,
  TwoFingerTap = 262,
  PressAndTap = 263,
  LongTap = 264,
  DoubleTap = 265,
};

struct TGestureEventInfo {
  TGestureId GestureID = TGestureId::None;
  TPointF Location;
  TGestureFlags Flags = 0;
  double Angle = 0;
  TPointF InertiaVector;
  std::int32_t Distance = 0;
  TPointF TapLocation;
};

enum class TProjection { Camera, Screen };

}  // namespace rt3d
