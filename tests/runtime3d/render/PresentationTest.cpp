// How frames reach the screen: the choice by renderer and option, the options a view is
// made with, and the two presentations showing the same window.

#include <QFocusEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "RenderFixture.h"
#include "runtime3d/render/Presentation.h"
#include "runtime3d/render/ViewOptions.h"

using namespace rt3d;
using namespace rt3d::test;

namespace {

// One row of the shared table: the renderer string, the value forced by the user (empty when
// unset), the presentation that must result, and whether a warning must come with it. Both
// ChoosePresentation and NamedViewOptions are checked against every row.
struct TChoiceCase {
  const char* Name;
  const char16_t* Renderer;
  const char16_t* Forced;
  TPresentation Expected;
  bool Warns;
};

// Short aliases keep each table row on one line.
constexpr auto kCopy = TPresentation::Copy;
constexpr auto kCompose = TPresentation::Compose;
// The names the user gave the values under, as the program passes them.
constexpr char16_t kOptionName[] = u"VIEW_PRESENTATION";
// Appears in the notice for a frames value that names nothing, checked below.
constexpr char16_t kFramesName[] = u"VIEW_FRAMES";

// The rows expect Copy for software rasterizers named in the renderer string, whatever its case,
// and for an empty renderer, and Compose for any other renderer. A forced "copy" or "compose" wins
// over the renderer, ignoring case and surrounding blanks. Any other forced value, even a prefix
// such as "comp", is set aside with a warning and the renderer decides.
const TChoiceCase kChoiceCases[] = {
    {"llvmpipe", u"llvmpipe (LLVM 15.0.6, 256 bits)", u"", kCopy, false},
    {"softpipe", u"softpipe", u"", kCopy, false},
    {"swrast by its name", u"Software Rasterizer", u"", kCopy, false},
    {"swrast by its driver", u"Mesa swrast", u"", kCopy, false},
    {"capitals", u"LLVMPIPE", u"", kCopy, false},
    {"no renderer known", u"", u"", kCopy, false},
    {"AMD", u"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", u"", kCompose, false},
    {"Intel", u"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", u"", kCompose, false},
    {"NVIDIA", u"NVIDIA GeForce GTX 1660/PCIe/SSE2", u"", kCompose, false},
    {"virtual GPU", u"virgl (AMD Radeon)", u"", kCompose, false},
    {"compose forced on llvmpipe", u"llvmpipe (LLVM 15.0.6, 256 bits)", u"compose", kCompose,
     false},
    {"copy forced on a GPU", u"AMD Radeon RX 6600", u"copy", kCopy, false},
    {"forced in capitals", u"llvmpipe", u"COMPOSE", kCompose, false},
    {"forced with blanks", u"AMD Radeon RX 6600", u" copy ", kCopy, false},
    {"compose forced without a renderer", u"", u"compose", kCompose, false},
    {"unknown value on llvmpipe", u"llvmpipe", u"gpu", kCopy, true},
    {"unknown value on a GPU", u"AMD Radeon RX 6600", u"blit", kCompose, true},
    {"a prefix is not a value", u"llvmpipe", u"comp", kCopy, true},
};

}  // namespace

TEST(PresentationChoice, SoftwareRenderersCopyOthersComposeTheVariableForcesEither) {
  for (const TChoiceCase& c : kChoiceCases) {
    SCOPED_TRACE(c.Name);
    const TPresentationChoice choice =
        ChoosePresentation(QStringView(c.Renderer), c.Forced, kOptionName);
    EXPECT_EQ(choice.Presentation, c.Expected);
    // An empty Warning means no warning; streaming it shows the text when the expectation fails.
    EXPECT_EQ(!choice.Warning.isEmpty(), c.Warns) << choice.Warning.toStdString();
    if (c.Warns) {
      // The warning begins with the option's name and the forced value exactly as given, blanks
      // and case kept: for "unknown value on llvmpipe" it starts "VIEW_PRESENTATION=gpu".
      EXPECT_TRUE(choice.Warning.startsWith(
          QStringLiteral("%1=%2").arg(QStringView(kOptionName), QStringView(c.Forced))))
          << "names the option and its value";
      // A single line, so the warning can be compared as one notice in the next test.
      EXPECT_FALSE(choice.Warning.contains('\n')) << "one line";
    }
  }
}

TEST(ViewOptions, NamedPresentationsChooseAndAnUnknownValueIsReportedAsOneNotice) {
  for (const TChoiceCase& c : kChoiceCases) {
    SCOPED_TRACE(c.Name);
    TRecordingReporter reporter;
    int asked = 0;
    // The frames value is left empty here so that only the presentation can produce a notice; the
    // lambda counts how often the renderer is asked for.
    const TViewOptions options = NamedViewOptions(
        u"", kFramesName, c.Forced, kOptionName,
        [&] {
          ++asked;
          return QString::fromUtf16(c.Renderer);
        },
        reporter);
    EXPECT_EQ(options.Presentation, c.Expected);
    // NamedPresentation is true for values naming a presentation (such as " copy " or "COMPOSE"),
    // and then the callback must not run. Otherwise, including for an unknown value that warns, it
    // runs exactly once.
    EXPECT_EQ(asked, NamedPresentation(c.Forced) ? 0 : 1)
        << "the renderer is asked only when the option does not decide";
    const TPresentationChoice choice =
        ChoosePresentation(QStringView(c.Renderer), c.Forced, kOptionName);
    // Recomputing the choice ties the notice to the exact wording ChoosePresentation warns with; a
    // row without a warning must leave Notices empty.
    EXPECT_EQ(reporter.Notices, c.Warns ? std::vector<std::string>{choice.Warning.toStdString()}
                                        : std::vector<std::string>{});
    EXPECT_TRUE(reporter.Failures.empty());
    EXPECT_EQ(options.Reporter, nullptr) << "the caller gives the view its reporter";
  }
}

TEST(ViewOptions, OnlyFullFramesDrawEveryFrameWholeAndAnotherValueIsReported) {
  // Only the exact value "full" turns limiting off; "Full", " full", another word or an unset
  // value keep LimitFrames true.
  const std::pair<const char16_t*, bool> limitsByValue[] = {
      {u"", true}, {u"full", false}, {u"Full", true}, {u"whole", true}, {u" full", true}};
  for (const auto& [frames, limits] : limitsByValue) {
    const QString value = QString::fromUtf16(frames);
    SCOPED_TRACE(value.toStdString());
    TRecordingReporter reporter;
    const TViewOptions options = NamedViewOptions(
        frames, kFramesName, u"copy", kOptionName, [] { return QString(); }, reporter);
    EXPECT_EQ(options.LimitFrames, limits);
    // Both "full" and an unset value are silent; every other value gives one notice.
    if (!limits || value.isEmpty()) {
      EXPECT_TRUE(reporter.Notices.empty());
    } else {
      ASSERT_EQ(reporter.Notices.size(), 1u) << "a value that names nothing is said once";
      // For "Full" the notice reads "VIEW_FRAMES=Full is not full; drawing only what changes."
      EXPECT_EQ(reporter.Notices[0], QStringLiteral("%1=%2 is not full; drawing only what changes.")
                                         .arg(QStringView(kFramesName), value)
                                         .toStdString());
    }
  }
}

TEST(ViewOptions, TheViewIsMadeAsItsOptionsSay) {
  for (const TPresentation presentation : {kCopy, kCompose}) {
    for (const bool limits : {true, false}) {
      TViewOptions options;
      options.Presentation = presentation;
      options.LimitFrames = limits;
      // Set opposite to LimitFrames, so a view that confused the two flags fails one of the four
      // cases.
      options.LowerMotionQuality = !limits;
      const TViewport3D view(options);
      EXPECT_EQ(view.Presentation(), presentation);
      EXPECT_EQ(view.LimitsFrames(), limits);
      EXPECT_EQ(view.LowersMotionQuality(), !limits);
    }
  }
}

namespace {

// What a user sees of a view with a lit sphere, a text label over it and an opaque panel,
// and what the view does with a click on the sphere.
struct TSeen {
  TPresentation Presentation = kCopy;
  QImage Screen;      // the view's place on the X screen
  QImage Screenshot;  // MakeScreenshot
  // Whether Qt finds the view itself at a point on the sphere, rather than a child widget covering
  // it.
  bool ViewUnderPointer = false;
  // Set by the sphere's OnMouseDown when the click at (110, 100) picks it.
  bool SphereClicked = false;
};

// Each call to Show tears down the fixture's view and builds a new one with the given
// presentation, so one test compares both.
class BothPresentations : public ViewportScene {
 protected:
  // Each presentation makes its own view.
  void SetUp() override {}

  TSeen Show(TPresentation presentation) {
    // On the first call nothing was set up, and TearDown only resets an empty pointer.
    ViewportScene::TearDown();
    options.Presentation = presentation;
    ViewportScene::SetUp();
    TSeen seen;
    // An ASSERT in the fixture's SetUp returns only from SetUp, so the failure is checked here,
    // and an empty TSeen goes back to the caller.
    if (HasFatalFailure()) return seen;
    seen.Presentation = viewport->Presentation();
    // The test expects this colour exactly at (5, 190), where neither sphere, label nor panel
    // lies.
    viewport->SetColor(0xFF203040);
    TSphere* sphere = AddSphere(4, {1, 0, 0});
    sphere->SetMaterialSource(LitMaterial(0xFFC08040));
    // Captures seen by reference; the click below happens while seen still lives.
    sphere->OnMouseDown = [&seen](TTreeObject*, TMouseButton, TShiftState, float, float,
                                  const TVector3D&,
                                  const TVector3D&) { seen.SphereClicked = true; };
    AddLight(30);
    // Parented to the view, so Qt deletes it with the view at the next TearDown.
    auto* label = new QLabel(QStringLiteral("Ganymede"), viewport.get());
    QFont font = label->font();
    font.setPixelSize(28);
    label->setFont(font);
    // Alpha 200 makes the text blend with the picture under it.
    label->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 200)"));
    label->setGeometry(10, 10, 180, 40);
    label->show();
    auto* panel = new QWidget(viewport.get());
    panel->setAutoFillBackground(true);
    panel->setStyleSheet(QStringLiteral("background: #2050a0"));
    // Covers (120..189, 150..189), so the test's pixel (150, 170) must be the panel's opaque
    // colour.
    panel->setGeometry(120, 150, 70, 40);
    panel->show();

    // The spy is made before the request so a quickly presented frame is not missed.
    QSignalSpy presented(viewport.get(), &TViewport3D::FramePresented);
    viewport->RequestWholeFrame();
    EXPECT_TRUE(presented.wait(5000)) << "a frame reaches the screen";
    seen.Screen = SteadyScreen(*viewport);
    seen.Screenshot = viewport->MakeScreenshot();
    // (110, 100) in view pixels, 10 right of centre, inside the sphere of radius 4 placed at x =
    // 1.
    const QPoint onSphere = viewport->mapToGlobal(QPoint(kSize / 2 + 10, kSize / 2));
    seen.ViewUnderPointer = QApplication::widgetAt(onSphere) == viewport.get();
    // The view is its own window, so the same local point is used for the click.
    QTest::mouseClick(viewport->windowHandle(), Qt::LeftButton, {},
                      QPoint(kSize / 2 + 10, kSize / 2));
    sphere->OnMouseDown = nullptr;  // seen goes out of scope
    return seen;
  }
};

}  // namespace

TEST_F(BothPresentations, ShowTheSamePictureScreenshotAndPicking) {
  const TSeen copied = Show(kCopy);
  // Show returns an empty TSeen after a fatal failure; comparing it would only add noise.
  ASSERT_FALSE(HasFatalFailure());
  const TSeen composed = Show(kCompose);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(copied.Presentation, kCopy);
  EXPECT_EQ(composed.Presentation, kCompose);

  // The picture itself is there: the sphere, the view's colour, the panel over both.
  const QImage& screen = composed.Screen;
  EXPECT_TRUE(Near(PixelAt(screen, 5, 190), {0x20, 0x30, 0x40, 255}, 0)) << "view colour";
  // Tolerance 8: the sphere's pixel must differ from the view colour by more than 8 in some
  // channel.
  EXPECT_FALSE(Near(PixelAt(screen, kSize / 2 + 10, kSize / 2), {0x20, 0x30, 0x40, 255}, 8))
      << "the sphere";
  EXPECT_TRUE(Near(PixelAt(screen, 150, 170), {0x20, 0x50, 0xa0, 255}, 0)) << "the panel";
  // Both presentations must give identical pixels on screen and in MakeScreenshot; Differences
  // names the count and the first differing pixel.
  EXPECT_EQ(copied.Screen, composed.Screen) << Differences(copied.Screen, composed.Screen);
  EXPECT_EQ(copied.Screenshot, composed.Screenshot)
      << Differences(copied.Screenshot, composed.Screenshot);
  EXPECT_TRUE(copied.ViewUnderPointer);
  EXPECT_TRUE(composed.ViewUnderPointer) << "the composing child is blind to the pointer";
  EXPECT_TRUE(copied.SphereClicked);
  EXPECT_TRUE(composed.SphereClicked);
}

// Run in a child whose GL contexts do not share (the copy forced before the application
// object, as the program does it): a view made to compose cannot show its picture there.
TEST_F(ViewportScene, DISABLED_ComposingWithoutSharedContextsFallsBackToTheCopy) {
  // Runs only in the child started by the test below. There, composing cannot work, so the view
  // must switch itself to Copy and report it once as a notice, not a failure.
  ViewportScene::TearDown();
  options.Presentation = TPresentation::Compose;
  ViewportScene::SetUp();
  ASSERT_FALSE(HasFatalFailure());
  // Polled, since the switch to Copy need not have happened when SetUp returns.
  EXPECT_TRUE(QTest::qWaitFor([&] { return viewport->Presentation() == TPresentation::Copy; }));
  EXPECT_EQ(reporter.Notices,
            std::vector<std::string>{
                "The window cannot show the view's GL picture; presenting by copy."});
  EXPECT_TRUE(reporter.Failures.empty());
}

TEST(ViewOptions, AComposingViewThatCannotShowItsPictureSaysItCopiesInstead) {
  // The child gets the program's presentation environment variable set to "copy". RunChildTest
  // passes the flag that lets gtest run this DISABLED_ test there.
  EXPECT_TRUE(
      RunChildTest("ViewportScene.DISABLED_ComposingWithoutSharedContextsFallsBackToTheCopy",
                   {{"ORVANTH_PRESENTATION", "copy"}}));
}

namespace {

// A view with a sphere whose frame is on screen and that owes none, in one presentation.
class StillView : public ViewportScene {
 protected:
  // Left empty so ShowStill chooses the presentation before the view is made.
  void SetUp() override {}

  void ShowStill(TPresentation presentation) {
    ViewportScene::TearDown();
    options.Presentation = presentation;
    ViewportScene::SetUp();
    // A fatal failure in SetUp returns only from SetUp, so it is checked here.
    if (HasFatalFailure()) return;
    // The view holds the keyboard focus in the window, as the program's does.
    viewport->setFocusPolicy(Qt::TabFocus);
    AddSphere(4)->SetMaterialSource(LitMaterial(0xFFC08040));
    AddLight(30);
    QSignalSpy presented(viewport.get(), &TViewport3D::FramePresented);
    viewport->RequestWholeFrame();
    // A failed ASSERT only returns from this helper; the test checks HasFatalFailure after each
    // call.
    ASSERT_TRUE(presented.wait(5000)) << "the sphere's frame reaches the screen";
  }
};

}  // namespace

TEST_F(StillView, PaintsThatNoChangeAskedForShowTheKeptPictureWithoutAFrame) {
  const std::pair<const char*, std::function<void(QWidget&)>> kPaints[] = {
      {"a menu takes the focus and gives it back",
       [](QWidget& view) {
         // A popup menu's focus change: FocusOut then FocusIn, both with PopupFocusReason.
         QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
         QCoreApplication::sendEvent(&view, &out);
         QFocusEvent in(QEvent::FocusIn, Qt::PopupFocusReason);
         QCoreApplication::sendEvent(&view, &in);
       }},
      {"the whole view repainted", [](QWidget& view) { view.update(); }},
      {"a rectangle of it repainted", [](QWidget& view) { view.update(40, 40, 60, 30); }},
  };
  for (const TPresentation presentation : {kCopy, kCompose}) {
    ShowStill(presentation);
    ASSERT_FALSE(HasFatalFailure());
    for (const auto& [name, paint] : kPaints) {
      SCOPED_TRACE(std::string(name) + (presentation == kCopy ? ", copied" : ", composed"));
      // Each case from a still view, whatever the one before it did.
      ASSERT_TRUE(QTest::qWaitFor([&] { return viewport->FrameState() == TFrameState::Idle; }));
      // Made before the paint so any frame it started would be counted.
      QSignalSpy started(viewport.get(), &TViewport3D::FrameStarted);
      paint(*viewport);
      // The paint Qt posts for it, and anything that paint asks for.
      QCoreApplication::processEvents();
      QCoreApplication::processEvents();
      EXPECT_EQ(viewport->FrameState(), TFrameState::Idle) << "no frame owed";
      EXPECT_EQ(started.count(), 0) << "no frame drawn";
    }
    // A change of the scene still draws.
    QSignalSpy presented(viewport.get(), &TViewport3D::FramePresented);
    viewport->SetColor(0xFF203040);
    // A frame presented after the paints shows that the zero counts above came from a working
    // view, not a stalled one.
    EXPECT_TRUE(presented.wait(5000));
  }
}
