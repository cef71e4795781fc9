/*
 * Makes a widget's touch input whose body test asks the view's pointer routing for an object under
 * a point.
 */
#include "runtime3d/input/ViewportTouch.h"

#include <QPointer>

#include "runtime3d/input/PointerRouting.h"

namespace rt3d {

TTouchInput* AttachTouchInput(QWidget* view, IReporter* reporter) {
  auto* touch = new TTouchInput(view, reporter);
  touch->BodyAt = [view, pointer = QPointer(TPointerRouting::Of(view))](const QPointF& p) {
    // Once the routing is gone, no point counts as a body.
    if (!pointer) return false;
    const QPointF screen = view->mapToGlobal(QPointF(float(p.x()), float(p.y())));
    return pointer->ObjectAtPoint({float(screen.x()), float(screen.y())}).Object != nullptr;
  };
  return touch;
}

}  // namespace rt3d
