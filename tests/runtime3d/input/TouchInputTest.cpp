/*
 * Tests TTouchInput on a plain widget standing in for the 3D view: one finger becomes mouse events
 * marked as synthesized by the application, recorded by TRecordingView, while two-finger pinches
 * and double taps become gestures delivered to gesture controls on the view and on its window. The
 * fixture's gesture handler logs each gesture with its control's name and marks it handled only
 * for the view, so a gesture logged for the window shows the view did not handle it. BodyAt treats
 * the right half of the view as a 3D body, where pinches deliver nothing. Handler failures go to
 * the recording reporter rather than through the event loop.
 */
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime3d/core/Exceptions.h"
#include "runtime3d/input/TouchInput.h"
#include "runtime3d/input/WidgetGestures.h"
#include "tests/runtime3d/RecordingReporter.h"
#include "tests/runtime3d/input/TestApplication.h"

using namespace rt3d;

namespace {

// Stands in for the 3D view: records the mouse events it gets.
class TRecordingView : public QWidget {
 public:
  using QWidget::QWidget;
  struct Mouse {
    QEvent::Type type;
    QPoint at;
    // A mouse event counts as made from touch only when its source is
    // MouseEventSynthesizedByApplication.
    bool fromTouch;
  };
  std::vector<Mouse> mouse;

 protected:
  void Record(QMouseEvent* e) {
    mouse.push_back({e->type(), e->position().toPoint(),
                     e->source() == Qt::MouseEventSynthesizedByApplication});
  }
  void mousePressEvent(QMouseEvent* e) override { Record(e); }
  void mouseMoveEvent(QMouseEvent* e) override { Record(e); }
  void mouseReleaseEvent(QMouseEvent* e) override { Record(e); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { Record(e); }
};

// A window filled by a view that accepts Zoom and DoubleTap, with a button on the view.
// The view's right half counts as a 3D body.
class ViewTouch : public ::testing::Test {
 protected:
  ViewTouch() {
    window.resize(600, 400);
    view->setGeometry(0, 0, 600, 400);
    button->setGeometry(10, 10, 80, 30);
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    // Any point with x of 300 or more is on a body, e.g. the pinch at 350 and 450 below.
    touch->BodyAt = [](const QPointF& p) { return p.x() >= 300; };
    viewGestures->Touch().SetInteractiveGestures(
        {TInteractiveGesture::Zoom, TInteractiveGesture::DoubleTap});
    Record(*viewGestures, "view");
    Record(*windowGestures, "window");
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    TTestApplication::Failures.clear();
  }

  // `name` is captured by value; handled is true only for "view", so the window control logs a
  // gesture only when the view did not handle it.
  void Record(TGestureControl& control, std::string name) {
    control.OnGesture = [this, name](TGestureControl*, const TGestureEventInfo& info,
                                     bool& handled) {
      gestures.push_back({name, info});
      handled = name == "view";
    };
  }
  std::vector<TGestureFlags> ZoomFlags() const {
    std::vector<TGestureFlags> flags;
    for (const auto& g : gestures)
      if (g.second.GestureID == TGestureId::Zoom) flags.push_back(g.second.Flags);
    return flags;
  }
  std::vector<QEvent::Type> MouseTypes() const {
    std::vector<QEvent::Type> types;
    for (const auto& m : view->mouse) types.push_back(m.type);
    return types;
  }
  // Created once and shared by every test in the process.
  static QPointingDevice* Device() {
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
  }
  // Each call starts a new sequence; QTest commits an uncommitted sequence when it is destroyed,
  // so each one-line Touch() call in the tests sends one event.
  QTest::QTouchEventWidgetSequence Touch() { return QTest::touchEvent(&window, Device()); }

  // A two-finger pinch on the view: fingers at `left` and `right`, the right one moving
  // outwards by `steps` in turn.
  void Pinch(QPoint left, QPoint right, const std::vector<int>& steps) {
    // One sequence throughout: a stationary finger keeps the place it had in it.
    QTest::QTouchEventWidgetSequence touch = Touch();
    touch.press(0, left, view).commit();
    touch.stationary(0).press(1, right, view).commit();
    // With right at 200 and steps {10, 1, 10}, the right finger moves to 210, 211 and then 221.
    for (int dx : steps) {
      right.rx() += dx;
      touch.stationary(0).move(1, right, view).commit();
    }
    touch.stationary(0).release(1, right, view).commit();
    touch.release(0, left, view).commit();
  }

  // Where the touch input reports; outlives it.
  test::TRecordingReporter reporter;
  QWidget window;
  TRecordingView* view = new TRecordingView(&window);
  QPushButton* button = new QPushButton("Io", view);
  // Members are built in declaration order, so the reporter and the view exist before the touch
  // input, and the touch input exists before the gesture controls that take its Gestures().
  TTouchInput* touch = new TTouchInput(view, &reporter);
  TWidgetGestureControl* viewGestures = new TWidgetGestureControl(view, touch->Gestures());
  TWidgetGestureControl* windowGestures = new TWidgetGestureControl(&window, touch->Gestures());
  std::vector<std::pair<std::string, TGestureEventInfo>> gestures;
  int clicks = 0;
};

TEST_F(ViewTouch, OneFingerActsAsThePointerOnce) {
  Touch().press(0, {100, 100}, view);
  Touch().move(0, {120, 110}, view);
  Touch().move(0, {140, 120}, view);
  Touch().release(0, {140, 120}, view);

  EXPECT_EQ(MouseTypes(),
            (std::vector<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseMove,
                                       QEvent::MouseMove, QEvent::MouseButtonRelease}))
      << "no second copy made by Qt from the same touch";
  ASSERT_EQ(view->mouse.size(), 4u);
  EXPECT_EQ(view->mouse[0].at, QPoint(100, 100));
  EXPECT_EQ(view->mouse[2].at, QPoint(140, 120));
  EXPECT_TRUE(view->mouse[0].fromTouch);
  EXPECT_TRUE(gestures.empty());
}

// At the first step the fingers are at 100 and 210, so the first zoom has Distance 210 - 100 = 110
// and Location at their midpoint (155, 200).
TEST_F(ViewTouch, TwoFingersAreOnlyAPinch) {
  Pinch({100, 200}, {200, 200}, {10, 1, 10});

  EXPECT_EQ(ZoomFlags(), (std::vector<TGestureFlags>{kGestureBegin, 0, kGestureEnd}));
  EXPECT_EQ(gestures.front().second.Distance, 110);
  EXPECT_EQ(gestures.front().second.Location, (TPointF{155, 200}));
  EXPECT_EQ(MouseTypes(),
            (std::vector<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseButtonRelease}))
      << "the first finger's press is released when the second lands, and nothing follows";
}

// Both fingers lie at x of 300 or more, so the whole pinch is over a body.
TEST_F(ViewTouch, PinchOverABodyDeliversNothing) {
  Pinch({350, 200}, {450, 200}, {20, 20});
  EXPECT_TRUE(gestures.empty());
}

TEST_F(ViewTouch, TouchOnAButtonOfTheViewClicksIt) {
  Touch().press(0, {30, 20}, button);
  Touch().release(0, {30, 20}, button);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(view->mouse.empty());
}

// Mouse events from the taps may still be recorded; only a double-click event is excluded.
TEST_F(ViewTouch, DoubleTapArrivesOnceAndNotAsADoubleClick) {
  for (int i = 0; i < 2; ++i) {
    Touch().press(0, {150, 150}, view);
    Touch().release(0, {150, 150}, view);
  }
  ASSERT_EQ(gestures.size(), 1u);
  EXPECT_EQ(gestures[0].second.GestureID, TGestureId::DoubleTap);
  EXPECT_EQ(gestures[0].second.Location, (TPointF{150, 150}));
  for (const auto& m : view->mouse) EXPECT_NE(m.type, QEvent::MouseButtonDblClick);
}

TEST_F(ViewTouch, SecondTapAfterThePeriodIsNoDoubleTap) {
  Touch().press(0, {150, 150}, view);
  Touch().release(0, {150, 150}, view);
  ASSERT_TRUE(touch->Manager().DoubleTapPending()) << "the first tap starts the wait";
  // The recognizer's wait for a second tap runs out.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !touch->Manager().DoubleTapPending(); },
                              TMultiTouchManager::DoubleTapTime + 5000));
  Touch().press(0, {150, 150}, view);
  Touch().release(0, {150, 150}, view);
  EXPECT_TRUE(gestures.empty());
}

// The handler sets handled before throwing, yet the window still gets the gestures, so a failing
// handler counts as not handling them.
TEST_F(ViewTouch, FailingGestureHandlerIsReportedAndDeliveryGoesOn) {
  viewGestures->OnGesture = [](TGestureControl*, const TGestureEventInfo&, bool& handled) {
    handled = true;
    throw Exception("pinch handler failed");
  };
  Pinch({100, 200}, {200, 200}, {10});
  // Flushes queued events so every failure has reached the reporter before the checks.
  QCoreApplication::processEvents();

  EXPECT_EQ(reporter.Failures,
            (std::vector<std::string>{"pinch handler failed", "pinch handler failed"}))
      << "the begin and the end event";
  EXPECT_TRUE(TTestApplication::Failures.empty()) << "nothing raised through the event loop";
  std::vector<TGestureFlags> windowFlags;
  for (const auto& g : gestures) windowFlags.push_back(g.second.Flags);
  EXPECT_EQ(windowFlags, (std::vector<TGestureFlags>{kGestureBegin, kGestureEnd}))
      << "the window got both as if the view had not handled them";
  // The touch sequence itself was not broken by the failure.
  gestures.clear();
  // A new one-finger touch after the failures still ends in a mouse release on the view.
  Touch().press(0, {100, 100}, view);
  Touch().release(0, {100, 100}, view);
  EXPECT_EQ(view->mouse.back().type, QEvent::MouseButtonRelease);
}

}  // namespace
