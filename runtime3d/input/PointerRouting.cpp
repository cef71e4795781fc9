/*
 * Routes a view widget's mouse and wheel events either to the 3D object under the pointer or to
 * the view's own handlers in FEvents. Press, Move, Release and Wheel turn each Qt event into a
 * shift state and a point, then hit-test through ObjectAtPoint. SetHovered keeps the hovered
 * object current and watches it, so its destruction clears FHovered. With auto-capture on, a press
 * on the view sets FCaptured, and later moves and the release then go to the view whatever lies
 * under the pointer. While a press is held, an application-wide filter makes any popup that shows
 * call LosePointer.
 */
#include "runtime3d/input/PointerRouting.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>

#include "runtime3d/core/Control3D.h"
#include "runtime3d/core/ViewportRoot.h"

namespace rt3d {

namespace {

// Shift, Alt and Ctrl modifiers, held buttons and device kind become one bit set; no other
// modifier is mapped.
TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons,
                    const QPointingDevice* device) {
  TShiftState shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= kShiftKey;
  if (modifiers & Qt::AltModifier) shift |= kAltKey;
  if (modifiers & Qt::ControlModifier) shift |= kCtrlKey;
  if (buttons & Qt::LeftButton) shift |= kLeftButton;
  if (buttons & Qt::RightButton) shift |= kRightButton;
  if (buttons & Qt::MiddleButton) shift |= kMiddleButton;
  if (device) {
    // Qt synthesises mouse events from touch and pen input on their own devices.
    if (device->type() == QInputDevice::DeviceType::TouchScreen) shift |= kTouchInput;
    if (device->type() == QInputDevice::DeviceType::Stylus) shift |= kPenInput;
  }
  return shift;
}

TShiftState ShiftOf(const QSinglePointEvent& event) {
  TShiftState shift = ShiftOf(event.modifiers(), event.buttons(), event.pointingDevice());
  // The touch adapter turns a single finger into mouse events of its own making.
  if (const auto* mouse = dynamic_cast<const QMouseEvent*>(&event);
      mouse && mouse->source() == Qt::MouseEventSynthesizedByApplication) {
    shift |= kTouchInput;
  }
  return shift;
}

// Only left, right and middle map. For any other button the callers return after already accepting
// the event, so it is swallowed.
bool ButtonOf(Qt::MouseButton qtButton, TMouseButton& button) {
  switch (qtButton) {
    case Qt::LeftButton:
      button = TMouseButton::Left;
      return true;
    case Qt::RightButton:
      button = TMouseButton::Right;
      return true;
    case Qt::MiddleButton:
      button = TMouseButton::Middle;
      return true;
    default:
      return false;
  }
}

// Pointer positions reach handlers in whole logical pixels (halves to the even neighbour).
TPointF LocalPoint(const QSinglePointEvent& event) {
  // Example: 10.5 becomes 10 and 11.5 becomes 12 under the default rounding mode.
  const QPointF p = event.position();
  return {float(int(std::nearbyint(p.x()))), float(int(std::nearbyint(p.y())))};
}

TPointF ToScreen(const QWidget& view, const TPointF& local) {
  const QPointF screen = view.mapToGlobal(QPointF(local.X, local.Y));
  return {float(screen.x()), float(screen.y())};
}

}  // namespace

// Forgets the hovered body when it goes away.
class TPointerRouting::THoverWatch : public TTreeObject {
 public:
  explicit THoverWatch(TPointerRouting& routing) : FRouting(routing) {}

 protected:
  void FreeNotification(TTreeObject* gone) override {
    if (gone == FRouting.FHovered) FRouting.FHovered = nullptr;
  }

 private:
  TPointerRouting& FRouting;
};

// A direct child of the view, so Of finds it with findChild and Qt deletes it with the view.
TPointerRouting::TPointerRouting(QWidget& view, TViewportRoot& root, TViewPointerEvents& events)
    : QObject(&view),
      FView(view),
      FRoot(root),
      FEvents(events),
      FHoverWatch(std::make_unique<THoverWatch>(*this)) {}

// Stops watching the hovered object and removes the application filter if a press is still held.
TPointerRouting::~TPointerRouting() {
  if (FHovered) FHovered->RemoveFreeNotify(FHoverWatch.get());
  FHovered = nullptr;
  EndPress();
}

TPointerRouting* TPointerRouting::Of(const QWidget* view) {
  return view ? view->findChild<TPointerRouting*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void TPointerRouting::SetPopupMenu(QMenu* menu) {
  FPopupMenu = menu;
}

// Hidden, or outside the widget: an empty hit with neither an object nor OnViewport. Inside,
// OnViewport is true only when no object was hit, so the view's own handlers take the event.
TViewportHit TPointerRouting::ObjectAtPoint(const TPointF& screenPoint) {
  const QPointF local = FView.mapFromGlobal(QPointF(screenPoint.X, screenPoint.Y));
  if (!FView.isVisible() || local.x() < 0 || local.y() < 0 || local.x() >= FView.width() ||
      local.y() >= FView.height()) {
    return {};
  }
  TControl3D* object = FRoot.ObjectAtPoint(screenPoint);
  return {object, object == nullptr};
}

// FHovered already names the new object when the old one's MouseLeave runs, and leave is always
// sent before enter.
void TPointerRouting::SetHovered(TControl3D* object) {
  if (object == FHovered) return;
  TControl3D* old = FHovered;
  if (old) old->RemoveFreeNotify(FHoverWatch.get());
  FHovered = object;
  if (object) object->AddFreeNotify(FHoverWatch.get());
  if (old) old->MouseLeave();
  if (object) object->MouseEnter();
}

// With kDoubleClick set, OnDblClick follows OnMouseDown for the same press, and capture is already
// set between them.
void TPointerRouting::ViewMouseDown(TMouseButton button, TShiftState shift, float x, float y) {
  if (FEvents.OnMouseDown) FEvents.OnMouseDown(&FView, button, shift, x, y);
  if (FAutoCapture) FCaptured = true;
  if ((shift & kDoubleClick) && FEvents.OnDblClick) FEvents.OnDblClick(&FView);
}

void TPointerRouting::ViewMouseUp(TMouseButton button, TShiftState shift, float x, float y) {
  // Capture is released before the handler runs, so the handler already sees the view uncaptured.
  FCaptured = false;
  if (FEvents.OnMouseUp) FEvents.OnMouseUp(&FView, button, shift, x, y);
}

// extra is ORed into the shift state given to handlers. Example: a right press on empty view with
// a menu set opens the menu and never reaches OnMouseDown.
void TPointerRouting::Press(QMouseEvent& event, TShiftState extra) {
  event.accept();
  TMouseButton button;
  if (!ButtonOf(event.button(), button)) return;
  const TShiftState shift = ShiftOf(event) | extra;
  const TPointF p = LocalPoint(event);
  const TViewportHit hit = ObjectAtPoint(ToScreen(FView, p));
  if (button == TMouseButton::Right && !hit.Object && FPopupMenu) {
    // The menu takes the pointer, and with it the release of any press still held.
    LosePointer();
    FPopupMenu->popup(event.globalPosition().toPoint());
    return;
  }
  // Held before the handlers run, so a popup opened inside MouseDown already ends this press.
  HoldPress();
  if (hit.Object) {
    SetHovered(hit.Object);
    hit.Object->MouseDown(button, shift, p.X, p.Y);
  } else {
    ViewMouseDown(button, shift, p.X, p.Y);
  }
}

void TPointerRouting::Move(QMouseEvent& event) {
  event.accept();
  const TShiftState shift = ShiftOf(event);
  const TPointF p = LocalPoint(event);
  // While captured, moves go to OnMouseMove even over objects or outside the view, and the hover
  // does not change.
  if (FCaptured) {
    if (FEvents.OnMouseMove) FEvents.OnMouseMove(&FView, shift, p.X, p.Y);
    return;
  }
  const TViewportHit hit = ObjectAtPoint(ToScreen(FView, p));
  SetHovered(hit.Object);
  if (hit.Object) {
    hit.Object->MouseMove(shift, p.X, p.Y);
  } else if (hit.OnViewport && FEvents.OnMouseMove) {
    FEvents.OnMouseMove(&FView, shift, p.X, p.Y);
  }
}

void TPointerRouting::Release(QMouseEvent& event) {
  event.accept();
  TMouseButton button;
  if (!ButtonOf(event.button(), button)) return;
  // Every mapped release ends the held press before any handler runs.
  EndPress();
  const TShiftState shift = ShiftOf(event);
  const TPointF p = LocalPoint(event);
  if (FCaptured) {
    ViewMouseUp(button, shift, p.X, p.Y);
    return;
  }
  const TViewportHit hit = ObjectAtPoint(ToScreen(FView, p));
  if (hit.Object) {
    SetHovered(hit.Object);
    // MouseClick comes before MouseUp, on whichever object lies under the release.
    hit.Object->MouseClick();
    hit.Object->MouseUp(button, shift, p.X, p.Y);
  } else {
    // Off the view too (Qt keeps sending to the widget that took the press): a drag
    // always ends at its release.
    ViewMouseUp(button, shift, p.X, p.Y);
  }
}

void TPointerRouting::Wheel(QWheelEvent& event) {
  event.accept();
  // The vertical delta wins; the horizontal one is used only when the vertical is 0, and it adds
  // kHorizontalScroll. Example: angleDelta (120, 0) gives 120 plus that bit, and (0, 0) sends
  // nothing.
  TShiftState shift = ShiftOf(event.modifiers(), event.buttons(), event.pointingDevice());
  int delta = event.angleDelta().y();
  if (delta == 0) {
    delta = event.angleDelta().x();
    if (delta == 0) return;
    shift |= kHorizontalScroll;
  }
  bool handled = false;
  if (!FCaptured) {
    const TViewportHit hit =
        ObjectAtPoint({float(event.globalPosition().x()), float(event.globalPosition().y())});
    // Bubbles from the hit object up through ParentControl3D until one sets handled. The view's
    // handler runs only if none did, and always while captured.
    for (TControl3D* object = hit.Object; object && !handled; object = object->ParentControl3D()) {
      object->MouseWheel(shift, delta, handled);
    }
  }
  if (!handled && FEvents.OnMouseWheel) FEvents.OnMouseWheel(&FView, shift, delta, handled);
}

void TPointerRouting::Leave() {
  // While captured, the hovered object stays until the release.
  if (!FCaptured) SetHovered(nullptr);
}

bool TPointerRouting::eventFilter(QObject* watched, QEvent* event) {
  // A menu takes the pointer for as long as it is open, whoever opened it.
  if (event->type() == QEvent::Show && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->windowType() == Qt::Popup) {
    LosePointer();
  }
  // Returns false, so the popup's show event carries on as usual.
  return false;
}

void TPointerRouting::HoldPress() {
  FPressHeld = true;
  QCoreApplication::instance()->installEventFilter(this);
}

void TPointerRouting::EndPress() {
  FPressHeld = false;
  // The application may already be gone when the destructor runs, so it is checked first.
  if (QCoreApplication* application = QCoreApplication::instance())
    application->removeEventFilter(this);
}

void TPointerRouting::LosePointer() {
  // Does nothing when no press or capture is held, so OnPointerLost fires once per lost press.
  if (!FPressHeld && !FCaptured) return;
  EndPress();
  FCaptured = false;
  if (FEvents.OnPointerLost) FEvents.OnPointerLost(&FView);
}

}  // namespace rt3d
