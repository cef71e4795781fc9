/*
 * Table test of TranslateKey, which turns a Qt key code, its text and its modifiers into a
 * TKeyDown, or into nothing. The cases show typed characters coming back as KeyChar with Key 0,
 * Ctrl or Alt turning a press into a key code with no character, Ctrl and Alt together with text
 * read as AltGr, and named keys such as Enter or Tab giving a key code even when Qt sends text.
 */
#include <gtest/gtest.h>

#include "runtime3d/input/KeyTranslation.h"

using namespace rt3d;

namespace {

TEST(KeyTranslationTest, KeyAndKeyCharOfAPress) {
  constexpr auto none = Qt::NoModifier;
  constexpr auto shiftKey = Qt::ShiftModifier;
  constexpr auto ctrl = Qt::ControlModifier;
  constexpr auto alt = Qt::AltModifier;
  constexpr auto keypad = Qt::KeypadModifier;
  // Each case pairs Qt's view of one press with the Key, KeyChar and Shift expected back; the last
  // case still expects a value, with all three 0.
  struct Case {
    const char* name;
    int qtKey;
    QString text;
    Qt::KeyboardModifiers modifiers;
    TKeyDown expected;
  } cases[] = {
      {"plain space", Qt::Key_Space, " ", none, {0, u' ', 0}},
      {"Ctrl+space", Qt::Key_Space, " ", ctrl, {kKeySpace, 0, kCtrlKey}},
      {"Ctrl+space without text", Qt::Key_Space, "", ctrl, {kKeySpace, 0, kCtrlKey}},
      {"AltGr arriving as Ctrl+Alt", Qt::Key_At, "@", ctrl | alt, {0, u'@', 0}},
      {"AltGr as group switch", Qt::Key_At, "@", Qt::GroupSwitchModifier, {0, u'@', 0}},
      {"AltGr with Shift keeps Shift",
       Qt::Key_BraceLeft,
       "{",
       ctrl | alt | shiftKey,
       {0, u'{', kShiftKey}},
      {"Ctrl+Alt with no character", Qt::Key_F1, "", ctrl | alt, {kKeyF1, 0, kCtrlKey | kAltKey}},
      {"Enter", Qt::Key_Return, "\r", none, {kKeyReturn, 0, 0}},
      {"keypad Enter", Qt::Key_Enter, "\r", keypad, {kKeyReturn, 0, 0}},
      {"Tab", Qt::Key_Tab, "\t", none, {kKeyTab, 0, 0}},
      {"Shift+Tab", Qt::Key_Backtab, "", shiftKey, {kKeyTab, 0, kShiftKey}},
      {"Escape", Qt::Key_Escape, "\x1b", none, {kKeyEscape, 0, 0}},
      {"Backspace", Qt::Key_Backspace, "\b", none, {kKeyBackspace, 0, 0}},
      {"Delete types nothing", Qt::Key_Delete, "\x7f", none, {kKeyDelete, 0, 0}},
      {"letter", Qt::Key_A, "a", none, {0, u'a', 0}},
      {"Shift+letter", Qt::Key_A, "A", shiftKey, {0, u'A', kShiftKey}},
      {"Ctrl+letter as a control character", Qt::Key_A, "\x01", ctrl, {'A', 0, kCtrlKey}},
      {"Ctrl+letter as the letter", Qt::Key_A, "a", ctrl, {'A', 0, kCtrlKey}},
      {"Alt+letter", Qt::Key_Z, "z", alt, {'Z', 0, kAltKey}},
      {"digit", Qt::Key_5, "5", none, {0, u'5', 0}},
      {"keypad digit with Ctrl", Qt::Key_5, "5", ctrl | keypad, {101, 0, kCtrlKey}},
      {"Ctrl+Shift+1 on a US keyboard",
       Qt::Key_Exclam,
       "!",
       ctrl | shiftKey,
       {'1', 0, kCtrlKey | kShiftKey}},
      {"F5", Qt::Key_F5, "", none, {116, 0, 0}},
      {"Shift+F12", Qt::Key_F12, "", shiftKey, {123, 0, kShiftKey}},
      {"left arrow", Qt::Key_Left, "", none, {kKeyLeft, 0, 0}},
      {"Shift alone", Qt::Key_Shift, "", shiftKey, {kKeyShift, 0, kShiftKey}},
      {"a letter with no virtual key", Qt::Key_Eacute, "\u00e9", none, {0, u'\u00e9', 0}},
      {"Ctrl and a letter with no virtual key",
       Qt::Key_Eacute,
       "\u00e9",
       ctrl,
       {0, u'\u00e9', kCtrlKey}},
      {"a character outside 16 bits", Qt::Key_unknown, "\U0001F600", none, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::optional<TKeyDown> down = TranslateKey(c.qtKey, c.text, c.modifiers);
    // Every case here must translate to something; only the dead keys below give nothing.
    ASSERT_TRUE(down.has_value()) << c.name;
    EXPECT_EQ(down->Key, c.expected.Key) << c.name;
    // Compared field by field so a failure names the field; KeyChar goes through int so gtest
    // prints it as a number.
    EXPECT_EQ(int(down->KeyChar), int(c.expected.KeyChar)) << c.name;
    EXPECT_EQ(down->Shift, c.expected.Shift) << c.name;
  }
}

TEST(KeyTranslationTest, DeadKeyRaisesNothing) {
  EXPECT_FALSE(TranslateKey(Qt::Key_Dead_Acute, "", Qt::NoModifier).has_value());
  // A dead key gives nothing even when Qt attaches text and Shift to it.
  EXPECT_FALSE(TranslateKey(Qt::Key_Dead_Circumflex, "^", Qt::ShiftModifier).has_value());
}

}  // namespace
