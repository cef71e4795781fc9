#pragma once
// A key press as the runtime's key-down event sees it: one `Key` (the runtime's own
// virtual-key code: Tab 9, Enter 13, space 32, letters and digits as their upper-case
// ASCII codes) and one `KeyChar` (the character it typed), combined from Qt's key code,
// text and modifiers.

#include <QString>
#include <Qt>
#include <cstdint>
#include <optional>

#include "runtime3d/core/Types.h"

namespace rt3d {

// Virtual-key codes the program meets by name.
inline constexpr std::uint16_t kKeyBackspace = 8;
inline constexpr std::uint16_t kKeyTab = 9;
inline constexpr std::uint16_t kKeyReturn = 13;
inline constexpr std::uint16_t kKeyShift = 16;
inline constexpr std::uint16_t kKeyControl = 17;
inline constexpr std::uint16_t kKeyAlt = 18;
inline constexpr std::uint16_t kKeyEscape = 27;
inline constexpr std::uint16_t kKeySpace = 32;
inline constexpr std::uint16_t kKeyPageUp = 33;
inline constexpr std::uint16_t kKeyPageDown = 34;
inline constexpr std::uint16_t kKeyLeft = 37;
inline constexpr std::uint16_t kKeyUp = 38;
inline constexpr std::uint16_t kKeyRight = 39;
inline constexpr std::uint16_t kKeyDown = 40;
inline constexpr std::uint16_t kKeyDelete = 46;
inline constexpr std::uint16_t kKeyContextMenu = 93;
inline constexpr std::uint16_t kKeyF1 = 112;
inline constexpr std::uint16_t kKeyF10 = 121;

struct TKeyDown {
  std::uint16_t Key = 0;
  char16_t KeyChar = 0;
  TShiftState Shift = 0;
  friend bool operator==(const TKeyDown&, const TKeyDown&) = default;
};

// The virtual key of a Qt key code (letters and digits by their ASCII codes, punctuation
// as on a US keyboard); 0 when there is none.
std::uint16_t VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);

// kShiftKey, kAltKey, kCtrlKey of the modifiers; AltGr (Qt::GroupSwitchModifier) counts as
// Ctrl+Alt held, as it does where the key arrives that way.
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers);

// The key-down event of one key press, or nothing for a dead key.
//  - a typed character at or above " " with both Alt and Ctrl (AltGr) drops both;
//  - a typed character at or above " " without Alt, Ctrl or Command leaves Key 0;
//  - with any of those held, or for a control character, a non-zero Key clears KeyChar.
// So a plain space is Key 0, KeyChar " ", and Ctrl+space is Key 32, KeyChar 0.
std::optional<TKeyDown> TranslateKey(int qtKey, const QString& text,
                                     Qt::KeyboardModifiers modifiers);

}  // namespace rt3d
