/*
 * Checks the gesture registry, gesture controls and delivery between them. A registry's Enabled
 * set is the union of the gestures its living controls accept, and it follows every change of a
 * set and every destroyed control. A control whose registry is destroyed goes on working with a
 * null Registry(). DispatchGesture starts at one control and walks up the SetGestureParent chain,
 * calling each OnGesture until one sets handled; a handler that throws is reported to the
 * registry's reporter and counts as unhandled. GestureTarget walks the same chain to find the
 * first control that accepts a gesture.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime3d/core/Exceptions.h"
#include "runtime3d/input/Gesture.h"
#include "tests/runtime3d/RecordingReporter.h"

using namespace rt3d;

namespace {

// --- Touch settings and registrations --------------------------------------------------

TEST(TouchSettingsTest, EnabledSetFollowsWhatControlsAccept) {
  // The registry is declared first so it outlives every control; view sits in a unique_ptr so the
  // test can destroy it early.
  TGestureRegistry registry;
  auto view = std::make_unique<TGestureControl>(registry);
  TGestureControl other(registry);
  // Both controls accept Zoom, yet Enabled lists it once: it is a union, not a list of
  // registrations.
  view->Touch().SetInteractiveGestures({TInteractiveGesture::Zoom, TInteractiveGesture::DoubleTap});
  other.Touch().SetInteractiveGestures({TInteractiveGesture::Zoom});
  EXPECT_EQ(registry.Enabled(),
            (TInteractiveGestures{TInteractiveGesture::Zoom, TInteractiveGesture::DoubleTap}));

  // Other swaps Zoom for Pan, but Zoom stays enabled because view still accepts it.
  other.Touch().SetInteractiveGestures({TInteractiveGesture::Pan});
  EXPECT_EQ(registry.Enabled(),
            (TInteractiveGestures{TInteractiveGesture::Zoom, TInteractiveGesture::DoubleTap,
                                  TInteractiveGesture::Pan}));
  // Setting the same set again must not count twice.
  view->Touch().SetInteractiveGestures({TInteractiveGesture::Zoom, TInteractiveGesture::DoubleTap});
  // Had the repeated set above counted Zoom twice for view, dropping it once here would leave one
  // count and Contains would still be true.
  view->Touch().SetInteractiveGestures({TInteractiveGesture::DoubleTap});
  EXPECT_FALSE(registry.Enabled().Contains(TInteractiveGesture::Zoom));

  // Destroying view takes DoubleTap with it, leaving only other's Pan.
  view.reset();
  EXPECT_EQ(registry.Enabled(), (TInteractiveGestures{TInteractiveGesture::Pan}))
      << "a destroyed control no longer enables its gestures";
}

TEST(TouchSettingsTest, ControlsOutlivingTheirRegistryAreLetGo) {
  // Held in a unique_ptr so it can be destroyed while the control still lives.
  auto registry = std::make_unique<TGestureRegistry>();
  TGestureControl control(*registry);
  control.Touch().SetInteractiveGestures({TInteractiveGesture::Zoom});
  EXPECT_EQ(control.Touch().Registry(), registry.get());
  registry.reset();
  EXPECT_EQ(control.Touch().Registry(), nullptr);
  // Neither a change nor the control's end reaches the gone registry, and a failing handler
  // is dropped rather than reported to it.
  control.Touch().SetInteractiveGestures({TInteractiveGesture::Pan});
  EXPECT_EQ(control.Touch().InteractiveGestures(),
            (TInteractiveGestures{TInteractiveGesture::Pan}));
  // With no registry there is no reporter, so the exception has to be swallowed inside
  // DispatchGesture.
  control.OnGesture = [](TGestureControl*, const TGestureEventInfo&, bool&) {
    throw Exception("nowhere to go");
  };
  TGestureEventInfo info;
  info.GestureID = TGestureId::Zoom;
  EXPECT_NO_THROW(control.DispatchGesture(info));
}

// --- Delivery up the control chain -----------------------------------------------------

struct Chain {
  // Members are built in order, so the registry exists before the three controls and is destroyed
  // after them.
  TGestureRegistry registry;
  TGestureControl window{registry}, panel{registry}, button{registry};
  std::vector<std::string> log;

  // Delivery runs button, panel, window; by default every control logs its name and leaves the
  // gesture unhandled.
  Chain() {
    panel.SetGestureParent(&window);
    button.SetGestureParent(&panel);
    Record(window, "window");
    Record(panel, "panel");
    Record(button, "button");
  }
  // Replaces the control's OnGesture; with handles true it sets handled, which stops delivery at
  // this control. The lambda captures this, so it logs into this Chain.
  void Record(TGestureControl& control, std::string name, bool handles = false) {
    control.OnGesture = [this, name, handles](TGestureControl*, const TGestureEventInfo&,
                                              bool& handled) {
      log.push_back(name);
      if (handles) handled = true;
    };
  }
};

TEST(DispatchGestureTest, UnhandledGoesUpHandledStops) {
  struct Case {
    const char* name;
    const char* handler;  // the control that sets Handled, if any
    TGestureId id;
    std::vector<std::string> expected;
  } cases[] = {
      {"nobody handles", "", TGestureId::Zoom, {"button", "panel", "window"}},
      {"the middle one handles", "panel", TGestureId::Zoom, {"button", "panel"}},
      {"the first one handles", "button", TGestureId::DoubleTap, {"button"}},
      {"no gesture stays where it is", "", TGestureId::None, {"button"}},
  };
  for (const Case& c : cases) {
    Chain chain;
    // Recording the named control again as one that handles overrides the default logger set in
    // the Chain constructor.
    if (std::string(c.handler) == "panel") chain.Record(chain.panel, "panel", true);
    if (std::string(c.handler) == "button") chain.Record(chain.button, "button", true);
    TGestureEventInfo info;
    info.GestureID = c.id;
    chain.button.DispatchGesture(info);
    EXPECT_EQ(chain.log, c.expected) << c.name;
  }
}

// The control's own DoGesture runs only after OnGesture has left the gesture unhandled, and when
// DoGesture handles it the gesture goes no further up.
TEST(DispatchGestureTest, ControlsOwnHandlingRunsWhenOnGestureLeavesItUnhandled) {
  struct Handling : TGestureControl {
    using TGestureControl::TGestureControl;
    int calls = 0;
    void DoGesture(const TGestureEventInfo&, bool& handled) override {
      ++calls;
      handled = true;
    }
  };
  TGestureRegistry registry;
  TGestureControl window(registry);
  Handling control(registry);
  control.SetGestureParent(&window);
  int windowCalls = 0;
  window.OnGesture = [&](TGestureControl*, const TGestureEventInfo&, bool&) { ++windowCalls; };
  // Flipped between the two dispatches so the same control covers both paths.
  bool onGestureHandles = true;
  control.OnGesture = [&](TGestureControl*, const TGestureEventInfo&, bool& handled) {
    handled = onGestureHandles;
  };
  TGestureEventInfo info;
  info.GestureID = TGestureId::Zoom;

  control.DispatchGesture(info);
  EXPECT_EQ(control.calls, 0) << "handled by OnGesture: no default handling";
  onGestureHandles = false;
  control.DispatchGesture(info);
  EXPECT_EQ(control.calls, 1);
  EXPECT_EQ(windowCalls, 0) << "the default handling handled it";
}

TEST(DispatchGestureTest, FailingHandlerIsReportedAndDeliveryGoesOnAsUnhandled) {
  test::TRecordingReporter reporter;
  Chain chain;
  chain.registry.SetReporter(&reporter);
  chain.button.OnGesture = [&](TGestureControl*, const TGestureEventInfo&, bool& handled) {
    chain.log.push_back("button");
    handled = true;
    throw Exception("zoom handler broke");
  };
  TGestureEventInfo info;
  info.GestureID = TGestureId::Zoom;
  // The throw does not escape: the handled flag set before it is discarded and delivery goes on to
  // panel and window.
  EXPECT_NO_THROW(chain.button.DispatchGesture(info));

  EXPECT_EQ(reporter.Failures, std::vector<std::string>{"zoom handler broke"});
  EXPECT_EQ(chain.log, (std::vector<std::string>{"button", "panel", "window"}))
      << "Handled set before the failure does not count";
}

// The search starts at button itself, which accepts nothing: Zoom stops at panel, DoubleTap is
// only on window, Pan is accepted by nobody, and a null start gives null.
TEST(GestureTargetTest, FirstControlUpTheChainThatAcceptsTheGesture) {
  Chain chain;
  chain.panel.Touch().SetInteractiveGestures({TInteractiveGesture::Zoom});
  chain.window.Touch().SetInteractiveGestures(
      {TInteractiveGesture::Zoom, TInteractiveGesture::DoubleTap});
  EXPECT_EQ(GestureTarget(&chain.button, TInteractiveGesture::Zoom), &chain.panel);
  EXPECT_EQ(GestureTarget(&chain.button, TInteractiveGesture::DoubleTap), &chain.window);
  EXPECT_EQ(GestureTarget(&chain.button, TInteractiveGesture::Pan), nullptr);
  EXPECT_EQ(GestureTarget(nullptr, TInteractiveGesture::Zoom), nullptr);
}

}  // namespace
