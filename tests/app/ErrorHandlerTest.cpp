// Failures that escape a handler: a button's click, a timer tick, a gesture handler and a
// body's drawing inside a frame each reach the application's handler, which shows one message (or
// none for a silent abort), and the viewer goes on.

#include <QTest>
#include <QTimer>
#include <exception>

#include "runtime3d/core/Exceptions.h"
#include "runtime3d/input/WidgetGestures.h"
#include "runtime3d/mesh/Sphere.h"
#include "tests/app/MainWindowFixture.h"

namespace apptest {

namespace {

// One way a handler can fail: Raise throws, and Shown lists the messages the application's handler
// should record in order.
struct TFailure {
  const char* Name;
  std::function<void()> Raise;
  std::vector<QString> Shown;  // what the error box shows; nothing for a silent abort
};

// Throws an exception carrying outer with inner nested within it; the handler reports the
// innermost message, so "inner." is shown.
[[noreturn]] void Nested(const char* inner, const char* outer) {
  try {
    throw rt3d::Exception(inner);
  } catch (...) {
    std::throw_with_nested(rt3d::Exception(outer));
  }
}

// The innermost exception is an abort with no message, so the nearest outer one with a message is
// reported.
[[noreturn]] void AbortInside(const char* outer) {
  try {
    throw rt3d::EAbort();
  } catch (...) {
    std::throw_with_nested(rt3d::Exception(outer));
  }
}

// Built once on first use and shared by all four tests; the lambdas capture nothing, so the table
// outlives each test.
const std::vector<TFailure>& Failures() {
  static const std::vector<TFailure> failures = {
      {"letter gets a full stop", [] { throw rt3d::Exception("abc"); }, {"abc."}},
      {"'!' comes before '.'", [] { throw rt3d::Exception("abc!"); }, {"abc!"}},
      {"'-' comes before '.'", [] { throw rt3d::Exception("a-"); }, {"a-"}},
      {"'/' comes after '.'", [] { throw rt3d::Exception("a/"); }, {"a/."}},
      {"full stop kept single",
       [] { throw rt3d::Exception("Saving bitmap failed."); },
       {"Saving bitmap failed."}},
      {"a standard exception", [] { throw std::runtime_error("disk full"); }, {"disk full."}},
      {"nested: the innermost message", [] { Nested("inner", "outer"); }, {"inner."}},
      {"nested abort: the innermost that has a message", [] { AbortInside("outer"); }, {"outer."}},
      {"abort is silent", [] { throw rt3d::EAbort(); }, {}},
  };
  return failures;
}

}  // namespace

class ErrorHandler : public MainWindow {
 protected:
  // A later event still runs: a body button still selects its body.
  void ExpectViewerGoesOn(const char* name) {
    ClickButton(viewer().BodyButton(orvanth::TBodyId::Callisto));
    EXPECT_EQ(viewer().Overlays().NameLabel->text(), QString("Callisto")) << name;
  }
};

// The failing slot is connected after the button's own handler, so Europa is already named when
// the throw happens; it is disconnected straight after so each case adds only its own failure.
TEST_F(ErrorHandler, ButtonClickHandler) {
  for (const TFailure& failure : Failures()) {
    ErrorMessages().clear();
    QMetaObject::Connection failing = QObject::connect(
        viewer().BodyButton(orvanth::TBodyId::Europa), &QPushButton::clicked, failure.Raise);
    ClickButton(viewer().BodyButton(orvanth::TBodyId::Europa));
    QObject::disconnect(failing);
    EXPECT_EQ(ErrorMessages(), failure.Shown) << failure.Name;
    EXPECT_EQ(viewer().Overlays().NameLabel->text(), QString("Europa"))
        << "the click's own handler ran first";
    ExpectViewerGoesOn(failure.Name);
  }
}

TEST_F(ErrorHandler, TimerTick) {
  for (const TFailure& failure : Failures()) {
    ErrorMessages().clear();
    viewer().ShowBody(orvanth::TBodyId::Orvanth);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, failure.Raise);
    timer.start(0);
    // The single shot timer goes inactive once it has fired; processEvents then delivers whatever
    // the failure left queued.
    ASSERT_TRUE(WaitFor([&] { return !timer.isActive(); })) << failure.Name;
    QCoreApplication::processEvents();
    EXPECT_EQ(ErrorMessages(), failure.Shown) << failure.Name;
    ExpectViewerGoesOn(failure.Name);
  }
}

TEST_F(ErrorHandler, GestureHandler) {
  rt3d::TWidgetGestureControl& view = viewer().ViewportGestures();
  // The original handler is kept so each wrapper can call it first and the viewer can be given it
  // back after one dispatch.
  const rt3d::TGestureEvent handler = view.OnGesture;
  rt3d::TGestureEventInfo doubleTap;
  doubleTap.GestureID = rt3d::TGestureId::DoubleTap;
  doubleTap.Flags = rt3d::kGestureBegin;
  for (const TFailure& failure : Failures()) {
    ErrorMessages().clear();
    viewer().ShowBody(orvanth::TBodyId::Orvanth);
    const bool panelShown = viewer().Overlays().ButtonPanel->isVisible();
    view.OnGesture = [&](rt3d::TGestureControl* sender, const rt3d::TGestureEventInfo& info,
                         bool& handled) {
      handler(sender, info, handled);
      failure.Raise();
    };
    view.DispatchGesture(doubleTap);
    view.OnGesture = handler;
    // Delivery goes on; the failure reaches the handler from the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(ErrorMessages(), failure.Shown) << failure.Name;
    EXPECT_NE(viewer().Overlays().ButtonPanel->isVisible(), panelShown)
        << "the double tap still toggled the panel";
    // A second double tap with the restored handler toggles the panel back to its starting state.
    view.DispatchGesture(doubleTap);
    EXPECT_EQ(viewer().Overlays().ButtonPanel->isVisible(), panelShown)
        << "a later gesture is handled";
    ExpectViewerGoesOn(failure.Name);
  }
}

TEST_F(ErrorHandler, FailureInsideAFrame) {
  rt3d::TSphere* io = viewer().Scene().Bodies[orvanth::TBodyId::Io];
  for (const TFailure& failure : Failures()) {
    ErrorMessages().clear();
    io->OnRender = [&](rt3d::TTreeObject*, rt3d::TContext3D&) { failure.Raise(); };
    // The throw happens during drawing; no message may be shown until the frame ends, and
    // processEvents then brings the report.
    viewer().View()->grabFramebuffer();
    io->OnRender = nullptr;
    EXPECT_TRUE(ErrorMessages().empty()) << "no box inside the frame: " << failure.Name;
    QCoreApplication::processEvents();
    EXPECT_EQ(ErrorMessages(), failure.Shown) << failure.Name;
    ExpectViewerGoesOn(failure.Name);
  }
}

}  // namespace apptest
