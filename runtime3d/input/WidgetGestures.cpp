/*
 * Ties gesture controls to Qt widgets. A control is a direct child QObject of its widget and is
 * found by Of. Its gesture parent is the nearest control up the widget chain, and the search stops
 * at the window. The file also wraps a single-shot precise QTimer as the recognizer's timer.
 */
#include "runtime3d/input/WidgetGestures.h"

namespace rt3d {

TWidgetGestureControl::TWidgetGestureControl(QWidget* widget, TGestureRegistry& registry)
    : QObject(widget), TGestureControl(registry), FWidget(widget) {}

TGestureControl* TWidgetGestureControl::GestureParent() const {
  // A window ends the chain, so gestures pass no further than it, and a widget already destroyed
  // has no parent.
  if (!FWidget || FWidget->isWindow()) return nullptr;
  return Nearest(FWidget->parentWidget());
}

TWidgetGestureControl* TWidgetGestureControl::Of(const QWidget* widget) {
  if (!widget) return nullptr;
  return widget->findChild<TWidgetGestureControl*>(QString(), Qt::FindDirectChildrenOnly);
}

TWidgetGestureControl* TWidgetGestureControl::Nearest(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->isWindow() ? nullptr : w->parentWidget())
    if (TWidgetGestureControl* control = Of(w)) return control;
  return nullptr;
}

TWidgetGestureControl* TWidgetGestureControl::Ensure(QWidget* widget, TGestureRegistry& registry) {
  if (TWidgetGestureControl* control = Of(widget)) return control;
  return new TWidgetGestureControl(widget, registry);
}

TQtTouchTimer::TQtTouchTimer(std::function<void()> onTimeout) {
  FTimer.setSingleShot(true);
  FTimer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&FTimer, &QTimer::timeout, std::move(onTimeout));
}

std::unique_ptr<ITouchTimer> TQtTouchTimer::Create(std::function<void()> onTimeout) {
  return std::make_unique<TQtTouchTimer>(std::move(onTimeout));
}

}  // namespace rt3d
