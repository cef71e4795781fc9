/*
 * Filters key events application-wide for one window. Each press is translated; Tab moves focus,
 * and Return or Space clicks a focused button. Other keys go to the focused widget first, and only
 * what it does not take is reported through OnKeyDown. While a copy is being sent, the filter lets
 * it through but swallows any press Qt passes on to a parent, which is how SendToFocused learns
 * that a key was not taken. The release of a key that clicked a button is swallowed as well.
 */
#include "runtime3d/input/KeyInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace rt3d {

namespace {

// The keys a button would act on by itself; it gets none of them, so that only the click
// rule below decides what they do.
bool IsButtonKey(int qtKey) {
  return qtKey == Qt::Key_Space || qtKey == Qt::Key_Select || qtKey == Qt::Key_Return ||
         qtKey == Qt::Key_Enter;
}

}  // namespace

TWindowKeyInput::TWindowKeyInput(QWidget* window) : QObject(window), FWindow(window) {
  // The application filter sees key events for every widget before they arrive; eventFilter
  // narrows them to this window.
  qApp->installEventFilter(this);
}

TWindowKeyInput::~TWindowKeyInput() {
  // The application object may already be gone when this is destroyed.
  if (qApp) qApp->removeEventFilter(this);
}

bool TWindowKeyInput::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  auto* receiver = qobject_cast<QWidget*>(watched);
  // Events for non-widgets or for other windows, or arriving when there is no window, pass
  // untouched.
  if (!receiver || !FWindow || receiver->window() != FWindow) return false;

  if (FForwardingTo) {
    // Qt passes a key the focused widget did not take on to its parents; stop it there.
    if (type == QEvent::KeyPress && receiver != FForwardingTo) {
      FForwardPassedOn = true;
      return true;
    }
    return false;
  }
  auto* key = static_cast<QKeyEvent*>(event);
  // Returning true swallows the original event: Qt then never delivers it itself.
  return type == QEvent::KeyPress ? KeyPress(key) : KeyRelease(receiver, key);
}

bool TWindowKeyInput::KeyPress(QKeyEvent* event) {
  // Each press forgets the button clicked before, so only the latest click's release is swallowed.
  FClickedBy = nullptr;
  const std::optional<TKeyDown> down =
      TranslateKey(event->key(), event->text(), event->modifiers());
  if (!down) return false;
  std::uint16_t key = down->Key;
  char16_t keyChar = down->KeyChar;
  const TShiftState shift = down->Shift;

  // Tab moves focus forward and Shift+Tab backward; with Ctrl or Alt held it is an ordinary key.
  if (key == kKeyTab && (shift & (kCtrlKey | kAltKey)) == 0) {
    MoveFocus((shift & kShiftKey) == 0);
    return true;
  }
  // A key with neither code nor character is left for Qt to deliver.
  if (key == 0 && keyChar == 0) return false;

  QWidget* focused = FWindow->focusWidget();
  if (focused && focused != FWindow) {
    if (auto* button = qobject_cast<QAbstractButton*>(focused)) {
      // Return, Enter or Space with no modifier clicks the button. A disabled button still
      // consumes the key but is not clicked.
      if ((key == kKeyReturn || keyChar == u' ') && shift == 0) {
        key = 0;
        keyChar = 0;
        FClickedBy = button;
        FClickKey = event->key();
        if (button->isEnabled()) button->click();
      } else if (!IsButtonKey(event->key()) && SendToFocused(focused, event)) {
        key = 0;
        keyChar = 0;
      }
    } else if (SendToFocused(focused, event)) {
      key = 0;
      keyChar = 0;
    }
  }
  // The press is swallowed even when nobody took it.
  if ((key != 0 || keyChar != 0) && OnKeyDown && FWindow) OnKeyDown(FWindow, key, keyChar, shift);
  return true;
}

bool TWindowKeyInput::KeyRelease(QWidget* receiver, QKeyEvent* event) {
  // Only the release of the same key on the same button is swallowed. Auto-repeat releases keep it
  // armed until the real release.
  if (!FClickedBy || receiver != FClickedBy || event->key() != FClickKey) return false;
  if (!event->isAutoRepeat()) FClickedBy = nullptr;
  return true;
}

bool TWindowKeyInput::SendToFocused(QWidget* focused, QKeyEvent* event) {
  // A copy is sent so that whether it was accepted can be read afterwards, and the filter can tell
  // it apart from what Qt passes on.
  QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                 event->nativeVirtualKey(), event->nativeModifiers(), event->text(),
                 event->isAutoRepeat(), event->count(), event->device());
  FForwardingTo = focused;
  FForwardPassedOn = false;
  QCoreApplication::sendEvent(focused, &copy);
  FForwardingTo = nullptr;
  // The key counts as taken only if the copy was accepted and no press reached a parent.
  return !FForwardPassedOn && copy.isAccepted();
}

void TWindowKeyInput::MoveFocus(bool forward) {
  // Without a focused widget the walk starts at the window itself.
  QWidget* start = FWindow->focusWidget() ? FWindow->focusWidget() : FWindow.data();
  QWidget* w = start;
  // The chain is a ring through every widget of the window; the bound only guards
  // against a chain broken while we walk it.
  for (int guard = 0; guard < 100000; ++guard) {
    w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
    // Coming back to the start means no widget can take focus, and focus stays where it was.
    if (!w || w == start) return;
    // A widget qualifies only if it is in this window, is not the window, takes Tab focus, is
    // enabled and is visible within the window.
    if (w->window() == FWindow && w != FWindow && (w->focusPolicy() & Qt::TabFocus) &&
        w->isEnabled() && w->isVisibleTo(FWindow)) {
      w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  }
}

}  // namespace rt3d
