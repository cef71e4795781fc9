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

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

enum TInteractiveGestureFlag : std::uint8_t {
  gfBegin = 1 << 0,
  gfInertia = 1 << 1,
  gfEnd = 1 << 2,
};

// Gesture identifiers the viewer meets.
enum : std::int16_t {
  sgiNoGesture = 0,
  sgiLeft = 1,
  sgiRight = 2,
  igiZoom = 259,
  igiPan = 260,
  igiRotate = 261,
  igiTwoFingerTap = 262,
  igiPressAndTap = 263,
  igiLongTap = 264,
  igiDoubleTap = 265,
};

struct TGestureEventInfo {
  std::int16_t GestureID = sgiNoGesture;
  TPointF Location;
  std::uint8_t Flags = 0;  // TInteractiveGestureFlag bits
  double Angle = 0;
  TPointF InertiaVector;
  std::int32_t Distance = 0;
  TPointF TapLocation;
};

enum class TProjection { Camera, Screen };

}  // namespace rt3d
