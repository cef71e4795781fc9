/*
 * Turns a Qt key, its text and its modifiers into a TKeyDown of key code, typed character and
 * shift state. VirtualKeyOf tries the keypad table first when the keypad modifier is set, then
 * letters, digits and function keys by range, then named keys, then punctuation by position; an
 * unknown key gives 0. TranslateKey then decides whether the press reports the key, the character
 * or both.
 */
#include "runtime3d/input/KeyTranslation.h"

namespace rt3d {

namespace {

std::uint16_t KeypadKey(int qtKey) {
  // For example, Qt::Key_5 on the keypad gives 96 + 5 = 101. Keypad keys not in this table fall
  // through to the ordinary mapping, so keypad Enter still gives kKeyReturn.
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return std::uint16_t(96 + (qtKey - Qt::Key_0));
  switch (qtKey) {
    case Qt::Key_Asterisk:
      return 106;
    case Qt::Key_Plus:
      return 107;
    case Qt::Key_Minus:
      return 109;
    case Qt::Key_Period:
    // Period and comma both give 110, so either decimal separator on the keypad reports the same
    // key.
    case Qt::Key_Comma:
      return 110;
    case Qt::Key_Slash:
      return 111;
    default:
      return 0;
  }
}

// Punctuation and shifted digits, by where they sit on a US keyboard.
std::uint16_t PunctuationKey(int qtKey) {
  // A shifted character gives the key of its unshifted partner: '!' gives '1', and ':' gives the
  // same code as ';'.
  switch (qtKey) {
    case Qt::Key_Exclam:
      return '1';
    case Qt::Key_At:
      return '2';
    case Qt::Key_NumberSign:
      return '3';
    case Qt::Key_Dollar:
      return '4';
    case Qt::Key_Percent:
      return '5';
    case Qt::Key_AsciiCircum:
      return '6';
    case Qt::Key_Ampersand:
      return '7';
    case Qt::Key_Asterisk:
      return '8';
    case Qt::Key_ParenLeft:
      return '9';
    case Qt::Key_ParenRight:
      return '0';
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
      return 186;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
      return 187;
    case Qt::Key_Comma:
    case Qt::Key_Less:
      return 188;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
      return 189;
    case Qt::Key_Period:
    case Qt::Key_Greater:
      return 190;
    case Qt::Key_Slash:
    case Qt::Key_Question:
      return 191;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
      return 192;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
      return 219;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
      return 220;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
      return 221;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
      return 222;
    default:
      return 0;
  }
}

bool IsDeadKey(int qtKey) {
  // Relies on Qt's dead-key values forming one unbroken range.
  return qtKey >= Qt::Key_Dead_Grave && qtKey <= Qt::Key_Dead_Longsolidusoverlay;
}

}  // namespace

std::uint16_t VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
  // The keypad modifier matters only for keys in the keypad table; any other key maps as usual.
  if (modifiers & Qt::KeypadModifier) {
    if (std::uint16_t key = KeypadKey(qtKey)) return key;
  }
  // Qt's codes for letters and digits equal their uppercase ASCII values, so they are returned
  // unchanged.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return std::uint16_t(qtKey);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return std::uint16_t(qtKey);
  // For example, Qt::Key_F3 gives kKeyF1 + 2.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
    return std::uint16_t(kKeyF1 + (qtKey - Qt::Key_F1));
  switch (qtKey) {
    case Qt::Key_Backspace:
      return kKeyBackspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return kKeyTab;
    case Qt::Key_Clear:
      return 12;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return kKeyReturn;
    case Qt::Key_Shift:
      return kKeyShift;
    case Qt::Key_Control:
      return kKeyControl;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
      return kKeyAlt;
    case Qt::Key_Pause:
      return 19;
    case Qt::Key_CapsLock:
      return 20;
    case Qt::Key_Escape:
      return kKeyEscape;
    case Qt::Key_Space:
      return kKeySpace;
    case Qt::Key_PageUp:
      return kKeyPageUp;
    case Qt::Key_PageDown:
      return kKeyPageDown;
    case Qt::Key_End:
      return 35;
    case Qt::Key_Home:
      return 36;
    case Qt::Key_Left:
      return kKeyLeft;
    case Qt::Key_Up:
      return kKeyUp;
    case Qt::Key_Right:
      return kKeyRight;
    case Qt::Key_Down:
      return kKeyDown;
    case Qt::Key_Print:
      return 44;
    case Qt::Key_Insert:
      return 45;
    case Qt::Key_Delete:
      return kKeyDelete;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
      return 91;
    case Qt::Key_Super_R:
      return 92;
    case Qt::Key_Menu:
      return kKeyContextMenu;
    case Qt::Key_NumLock:
      return 144;
    case Qt::Key_ScrollLock:
      return 145;
    default:
      // Anything else is either punctuation or 0.
      return PunctuationKey(qtKey);
  }
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers) {
  TShiftState shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= kShiftKey;
  if (modifiers & Qt::AltModifier) shift |= kAltKey;
  if (modifiers & Qt::ControlModifier) shift |= kCtrlKey;
  // The group switch is reported as Alt+Ctrl held together, which TranslateKey removes again for
  // printable characters.
  if (modifiers & Qt::GroupSwitchModifier) shift |= kAltKey | kCtrlKey;
  return shift;
}

std::optional<TKeyDown> TranslateKey(int qtKey, const QString& text,
                                     Qt::KeyboardModifiers modifiers) {
  // Dead keys report nothing; KeyPress then returns false and Qt delivers the event itself.
  if (IsDeadKey(qtKey)) return std::nullopt;
  TKeyDown down;
  down.Key = VirtualKeyOf(qtKey, modifiers);
  down.Shift = ShiftStateOf(modifiers);

  // One UTF-16 unit is all a KeyChar holds: a character outside the basic plane, or text
  // of several characters, is not one typed character. DEL is what X11 reports for the
  // Delete key, which types nothing.
  const bool typed = text.size() == 1 && !text[0].isSurrogate() && text[0].unicode() != 0x7F;
  // Without a typed character, only Key and Shift are filled in.
  if (!typed) return down;

  const char16_t c = text[0].unicode();
  down.KeyChar = c;
  constexpr TShiftState altCtrl = kAltKey | kCtrlKey;
  // Alt and Ctrl held together with a printable character are taken as typing with the group
  // switch, so both are removed and the character is reported plainly.
  if (c >= u' ' && (down.Shift & altCtrl) == altCtrl) down.Shift &= TShiftState(~altCtrl);
  const bool commandHeld = (down.Shift & (kAltKey | kCtrlKey | kCommandKey)) != 0;
  // A printable character with no command modifier reports only the character: Shift+A gives
  // KeyChar 'A' and Key 0.
  if (c >= u' ' && !commandHeld) down.Key = 0;
  // With a command modifier, or for a control character, the key wins: Ctrl+C gives Key 'C' with
  // no KeyChar, and Return's "\r" gives kKeyReturn alone. A control character from a key with no
  // code keeps its KeyChar.
  if ((commandHeld || c < u' ') && down.Key != 0) down.KeyChar = 0;
  return down;
}

}  // namespace rt3d
