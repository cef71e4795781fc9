// Pointer routing of the view: which of the view and its bodies gets presses, moves,
// releases, double clicks, the wheel and the context menu. Events go through Qt's own
// window routing (QTest on the window), so Qt's implicit grab and double-click detection
// take part as they do for a user.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "runtime3d/core/Exceptions.h"
#include "tests/runtime3d/input/TestApplication.h"
#include "tests/runtime3d/input/ViewWithBody.h"

using namespace rt3d;

namespace {

// On the planet-sized sphere in the middle of the view, and on the bare view.
const QPoint kOnBody(100, 100);
const QPoint kOnView(10, 10);

// Maps a button to the one-letter tag used in the log, e.g. Right gives "R"; a value outside the
// three cases gives "?".
std::string Button(TMouseButton button) {
  switch (button) {
    case TMouseButton::Left:
      return "L";
    case TMouseButton::Right:
      return "R";
    case TMouseButton::Middle:
      return "M";
  }
  return "?";
}

// Adds " double" only when the shift state carries kDoubleClick, so the second press of a double
// click logs as "view down L double".
std::string Flags(TShiftState shift) {
  return (shift & kDoubleClick) ? " double" : "";
}

// The view and its body, shown.
struct PointerRouting : ::testing::Test {
  void SetUp() override {
    // Qt's offscreen platform has no GL for widgets (a GL widget shown there crashes Qt).
    if (QGuiApplication::platformName() == "offscreen") GTEST_SKIP() << "needs a display with GL";
    TTestApplication::Failures.clear();
    // MakeViewWithBody sets `body` through its reference parameter to the sphere it adds to the
    // view's tree, so the fixture reaches the body only through the view.
    viewport = test::MakeViewWithBody(body);
    viewport->SetColor(kNoColor);
    viewport->show();
    // The window must be exposed before any QTest event is sent to it; ASSERT ends the test
    // otherwise.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewport.get()));
    // Any device error text fails SetUp and is printed with the failure.
    ASSERT_TRUE(viewport->DeviceError().isEmpty()) << viewport->DeviceError().toStdString();
    // Every view and body handler only appends a tag to `log`, so each test compares the exact
    // order of what the view and the body received.
    viewport->OnMouseDown = [this](QObject*, TMouseButton b, TShiftState s, float, float) {
      log.push_back("view down " + Button(b) + Flags(s));
    };
    viewport->OnMouseMove = [this](QObject*, TShiftState, float, float) {
      log.push_back("view move");
    };
    viewport->OnMouseUp = [this](QObject*, TMouseButton b, TShiftState, float, float) {
      log.push_back("view up " + Button(b));
    };
    viewport->OnDblClick = [this](QObject*) { log.push_back("view dblclick"); };
    // Marking the wheel handled here means nothing past the view is involved in these tests.
    viewport->OnMouseWheel = [this](QObject*, TShiftState, int delta, bool& handled) {
      log.push_back("view wheel " + std::to_string(delta));
      handled = true;
    };
    // The body's handlers take two extra vectors that the log ignores.
    body->OnMouseDown = [this](TTreeObject*, TMouseButton b, TShiftState s, float, float,
                               const TVector3D&, const TVector3D&) {
      log.push_back("body down " + Button(b) + Flags(s));
    };
    body->OnMouseMove = [this](TTreeObject*, TShiftState, float, float, const TVector3D&,
                               const TVector3D&) { log.push_back("body move"); };
    body->OnMouseUp = [this](TTreeObject*, TMouseButton b, TShiftState, float, float,
                             const TVector3D&,
                             const TVector3D&) { log.push_back("body up " + Button(b)); };
    body->OnClick = [this](TTreeObject*) { log.push_back("body click"); };
    body->OnDblClick = [this](TTreeObject*) { log.push_back("body dblclick"); };
    body->OnMouseEnter = [this](TTreeObject*) { log.push_back("body enter"); };
    body->OnMouseLeave = [this](TTreeObject*) { log.push_back("body leave"); };
    // Start with the pointer over the bare view and nothing recorded.
    QTest::mouseMove(window(), kOnView);
    // Clearing after the settling move drops any leave or move that the move itself produced, so
    // each test starts from an empty log.
    log.clear();
  }
  // The view goes first: its bodies may still tell the log they are left.
  void TearDown() override { viewport.reset(); }
  QWindow* window() { return viewport->windowHandle(); }
  // Sends the wheel straight to the view widget with sendEvent rather than through the window,
  // with only a vertical angle delta; 120 is one wheel notch in Qt's units of eighths of a degree.
  void Wheel(QPoint at, int delta) {
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport.get(), &event);
  }

  std::unique_ptr<TViewport3D> viewport;
  // Set in SetUp; points into the view's tree, which is freed with the view in TearDown.
  TSphere* body = nullptr;
  // Entries are appended by the handlers in the order the events arrive.
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

}  // namespace

// The first press and release arrive as a plain click; Qt turns the second press into a double
// click, which the view sees as a down flagged double, then OnDblClick, then the last up.
TEST_F(PointerRouting, DoubleClickOnTheViewFiresInOrder) {
  QTest::mouseDClick(window(), Qt::LeftButton, {}, kOnView);
  EXPECT_EQ(log,
            (Log{"view down L", "view up L", "view down L double", "view dblclick", "view up L"}));
}

// The body's click fires on the first press, between its down and up; the second press brings
// dblclick instead of a second click.
TEST_F(PointerRouting, DoubleClickOnABodyClicksThenDoubleClicksIt) {
  QTest::mouseMove(window(), kOnBody);
  log.clear();
  QTest::mouseDClick(window(), Qt::LeftButton, {}, kOnBody);
  EXPECT_EQ(log, (Log{"body down L", "body click", "body up L", "body down L double",
                      "body dblclick", "body up L"}));
}

// The body gets the press and the move still on it; moving off it fires leave, and the later moves
// and the release go to the view, because a press on a body takes no capture.
TEST_F(PointerRouting, PressOnABodyDoesNotCaptureSoMovesOffItGoToTheView) {
  QTest::mouseMove(window(), kOnBody);
  log.clear();
  QTest::mousePress(window(), Qt::LeftButton, {}, kOnBody);
  QTest::mouseMove(window(), QPoint(105, 100));
  QTest::mouseMove(window(), kOnView);
  QTest::mouseMove(window(), QPoint(12, 10));
  QTest::mouseRelease(window(), Qt::LeftButton, {}, QPoint(12, 10));
  EXPECT_EQ(log,
            (Log{"body down L", "body move", "body leave", "view move", "view move", "view up L"}));
}

// A press on the bare view captures: the move onto the body and the release there both go to the
// view, and the release clears the capture.
TEST_F(PointerRouting, PressOnTheViewCapturesUntilTheRelease) {
  QTest::mousePress(window(), Qt::LeftButton, {}, kOnView);
  EXPECT_TRUE(viewport->IsCaptured());
  QTest::mouseMove(window(), kOnBody);
  QTest::mouseRelease(window(), Qt::LeftButton, {}, kOnBody);
  EXPECT_EQ(log, (Log{"view down L", "view move", "view up L"}))
      << "the body under the pointer sees nothing of a captured drag";
  EXPECT_FALSE(viewport->IsCaptured());
  QTest::mouseMove(window(), QPoint(101, 100));
  EXPECT_EQ(log.back(), "body move") << "after the release moves go to the body again";
}

// The release at (-30, -30) lies outside the 200 x 200 view, yet the press that began on the body
// ends with the view's up; only the last entry is checked.
TEST_F(PointerRouting, DragThatEndsOutsideTheWindowEndsAtTheView) {
  QTest::mousePress(window(), Qt::LeftButton, {}, kOnBody);
  QTest::mouseMove(window(), QPoint(-30, -30));
  QTest::mouseRelease(window(), Qt::LeftButton, {}, QPoint(-30, -30));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "view up L");
}

// With a popup menu set, a right press on the bare view shows the menu and logs nothing; the
// streamed log.front() is evaluated only when the log is not empty, since gtest builds the message
// only on failure.
TEST_F(PointerRouting, RightPressOnTheBareViewOpensTheMenuAndStartsNoPress) {
  QMenu menu;
  menu.addAction("Rotate");
  viewport->SetPopupMenu(&menu);
  QTest::mousePress(window(), Qt::RightButton, {}, kOnView);
  EXPECT_TRUE(menu.isVisible());
  EXPECT_TRUE(log.empty()) << log.front();
  EXPECT_FALSE(viewport->IsCaptured());
  menu.close();
  // The release only tidies up after the menu is closed.
  QTest::mouseRelease(window(), Qt::RightButton, {}, kOnView);
}

// Each interrupt ends the left press with OnPointerLost and no up, and leaves the view uncaptured.
TEST_F(PointerRouting, APressThatLosesThePointerEndsWithoutARelease) {
  QMenu menu;
  menu.addAction("Rotate");
  viewport->SetPopupMenu(&menu);
  viewport->OnPointerLost = [this](QObject*) { log.push_back("view lost"); };
  QWidget other;
  other.resize(100, 100);
  // An ASSERT inside this lambda returns only from the lambda, not from the test.
  auto activateOther = [&] {
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  };
  // Interrupt runs right after the left press at PressAt; Expected is the whole log from that
  // press on.
  struct TCase {
    const char* Name;
    QPoint PressAt;
    std::function<void()> Interrupt;
    Log Expected;
  };
  const TCase cases[] = {
      {"the view's menu opens mid-drag",
       kOnView,
       [&] { QTest::mousePress(window(), Qt::RightButton, {}, kOnView); },
       {"view down L", "view lost"}},
      {"a handler opens a menu during a body's drag",
       kOnBody,
       [&] { menu.popup(viewport->mapToGlobal(kOnBody)); },
       {"body down L", "view lost"}},
      {"another window becomes active", kOnBody, activateOther, {"body down L", "view lost"}},
      {"the view is hidden", kOnView, [&] { viewport->hide(); }, {"view down L", "view lost"}},
  };
  // The view is shown and activated again each time, since an earlier case may have hidden it or
  // activated the other window.
  for (const TCase& c : cases) {
    viewport->show();
    viewport->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewport.get())) << c.Name;
    // A move the view sees even when the pointer is there already (a closed menu or window
    // left it there), so that the hover is settled before the press: only the press is under
    // test. On a busy machine the hover can come a moment later.
    QTest::mouseMove(window(), c.PressAt + QPoint(1, 1));
    QTest::mouseMove(window(), c.PressAt);
    const bool onBody = c.PressAt == kOnBody;
    (void)QTest::qWaitFor([&] { return (viewport->HoveredObject() != nullptr) == onBody; }, 2000);
    log.clear();
    QTest::mousePress(window(), Qt::LeftButton, {}, c.PressAt);
    c.Interrupt();
    EXPECT_EQ(log, c.Expected) << c.Name;
    EXPECT_FALSE(viewport->IsCaptured()) << c.Name;
    // The releases go to the menu or the other window; tidy up for the next case.
    menu.close();
    other.hide();
    // Both buttons are released because the first case also leaves a right press down; releases
    // without a matching press are harmless here.
    QTest::mouseRelease(window(), Qt::LeftButton, {}, c.PressAt);
    QTest::mouseRelease(window(), Qt::RightButton, {}, c.PressAt);
  }

  // A plain hover out of the view, and a press with its release, lose nothing.
  log.clear();
  // A Leave sent straight to the view must not count as losing the pointer: the click after it
  // logs only down and up, with no "view lost".
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(viewport.get(), &leave);
  QTest::mouseClick(window(), Qt::LeftButton, {}, kOnView);
  EXPECT_EQ(log, (Log{"view down L", "view up L"}));
}

// The menu is set, yet a right press on a body opens nothing and goes to the body as down R and up
// R.
TEST_F(PointerRouting, RightPressOnABodyIsAnOrdinaryPress) {
  QMenu menu;
  menu.addAction("Rotate");
  viewport->SetPopupMenu(&menu);
  QTest::mouseMove(window(), kOnBody);
  log.clear();
  QTest::mousePress(window(), Qt::RightButton, {}, kOnBody);
  EXPECT_FALSE(menu.isVisible());
  EXPECT_EQ(log, (Log{"body down R"}));
  QTest::mouseRelease(window(), Qt::RightButton, {}, kOnBody);
  EXPECT_EQ(log.back(), "body up R");
}

// With no menu set, a right click on the bare view logs like a left one.
TEST_F(PointerRouting, RightPressOnAViewWithoutMenuIsAnOrdinaryPress) {
  QTest::mouseClick(window(), Qt::RightButton, {}, kOnView);
  EXPECT_EQ(log, (Log{"view down R", "view up R"}));
}

// The body has no wheel handler at first, so the wheel over it passes on to the view just as a
// wheel over the bare view does.
TEST_F(PointerRouting, WheelOverABodyGoesUpToTheViewUntilHandled) {
  Wheel(kOnBody, 120);
  Wheel(kOnView, -120);
  EXPECT_EQ(log, (Log{"view wheel 120", "view wheel -120"}));

  // A parent that handles the wheel keeps it from the view.
  log.clear();
  auto* rig = new TDummy("Rig");
  viewport->Root()->AddObject(rig);
  // This makes rig the body's parent, so a wheel over the body passes rig before it can reach the
  // view.
  rig->AddObject(body);
  bool parentSaw = false;
  rig->OnMouseWheel = [&](TTreeObject*, TShiftState, int, bool& handled) {
    parentSaw = true;
    handled = true;
  };
  Wheel(kOnBody, 120);
  EXPECT_TRUE(parentSaw);
  EXPECT_TRUE(log.empty());
}

// The body's handler would take the wheel, but during a drag captured by the view only the view
// receives it.
TEST_F(PointerRouting, WheelDuringACapturedDragGoesOnlyToTheView) {
  bool bodySaw = false;
  body->OnMouseWheel = [&](TTreeObject*, TShiftState, int, bool& handled) {
    bodySaw = true;
    handled = true;
  };
  QTest::mousePress(window(), Qt::LeftButton, {}, kOnView);
  QTest::mouseMove(window(), kOnBody);
  log.clear();
  Wheel(kOnBody, 120);
  EXPECT_FALSE(bodySaw);
  EXPECT_EQ(log, (Log{"view wheel 120"}));
  QTest::mouseRelease(window(), Qt::LeftButton, {}, kOnBody);
}

TEST_F(PointerRouting, HoverFollowsThePointerAcrossBodies) {
  QTest::mouseMove(window(), kOnBody);
  EXPECT_TRUE(body->IsMouseOver());
  EXPECT_EQ(viewport->HoveredObject(), body);
  QTest::mouseMove(window(), kOnView);
  EXPECT_FALSE(body->IsMouseOver());
  EXPECT_EQ(log, (Log{"body enter", "body move", "body leave", "view move"}));
  QTest::mouseMove(window(), kOnBody);
  // After this `body` must not be used; the view must drop its hover of the freed body by itself.
  delete body;
  EXPECT_EQ(viewport->HoveredObject(), nullptr) << "a freed body is forgotten";
  QTest::mouseMove(window(), kOnView);
}

// The throwing handler replaces the logging one, so no "view down" is expected;
// TTestApplication::Failures, cleared in SetUp, collects the exception's message.
TEST_F(PointerRouting, FailingHandlerLeavesTheViewReadyForTheNextPress) {
  viewport->OnMouseDown = [](QObject*, TMouseButton, TShiftState, float, float) {
    throw Exception("Handler failed.");
  };
  QTest::mousePress(window(), Qt::LeftButton, {}, kOnView);
  ASSERT_EQ(TTestApplication::Failures, (Log{"Handler failed."}));
  QTest::mouseRelease(window(), Qt::LeftButton, {}, kOnView);
  EXPECT_EQ(log, (Log{"view up L"})) << "the release still ends the press";
  EXPECT_FALSE(viewport->IsCaptured());
}

// No fixture: the view and the button are children of `window` and are freed with it; the click at
// (50, 50) lies inside the view's 200 x 200 area.
TEST(ViewportFocus, PressingTheViewLeavesTheFocusWhereItWas) {
  if (QGuiApplication::platformName() == "offscreen") GTEST_SKIP() << "needs a display with GL";
  QWidget window;
  window.resize(300, 200);
  auto* button = new QPushButton("Io", &window);
  button->setGeometry(210, 10, 80, 30);
  auto* view = new TViewport3D(test::SuiteViewOptions(), &window);
  view->setGeometry(0, 0, 200, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  button->setFocus();
  ASSERT_EQ(window.focusWidget(), button);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(window.focusWidget(), button);
  EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);
}
