// Selecting bodies with the panel's buttons and by pressing on them, and the ways of
// showing and hiding the panel; the 2D overlays over the view and what input they take.

#include <QTest>

#include "runtime3d/core/Camera.h"
#include "scene/BodyCatalogue.h"
#include "tests/app/MainWindowFixture.h"

namespace apptest {

// Helpers for the selection tests: a table of the five bodies with the results each selection
// should give, and ways of finding points in the view to press on.
class Bodies : public MainWindow {
 protected:
  // Index is the digit key that selects the body (BodyOfKey maps it back), and CameraZ is where
  // the body's button leaves the camera; OrbitRadius scales the moon's position to the camera's
  // position.
  struct TBody {
    int Index;
    QPushButton* Button;
    rt3d::TSphere* Sphere;
    const char* Name;
    float CameraZ;
    float OrbitRadius;  // 0 for the planet
  };
  // Built afresh on each call from the live viewer, so the button and sphere pointers are the
  // current ones; planet first, then the moons from the innermost out, numbered 1 to 5.
  std::vector<TBody> AllBodies() {
    TMainWindow& f = viewer();
    return {{1, f.BodyButton(orvanth::TBodyId::Orvanth),
             f.Scene().Bodies[orvanth::TBodyId::Orvanth], "Orvanth", -7, 0},
            {2, f.BodyButton(orvanth::TBodyId::Io), f.Scene().Bodies[orvanth::TBodyId::Io], "Io",
             -9, 7},
            {3, f.BodyButton(orvanth::TBodyId::Europa), f.Scene().Bodies[orvanth::TBodyId::Europa],
             "Europa", -11, 9},
            {4, f.BodyButton(orvanth::TBodyId::Ganymede),
             f.Scene().Bodies[orvanth::TBodyId::Ganymede], "Ganymede", -15, 12},
            {5, f.BodyButton(orvanth::TBodyId::Callisto),
             f.Scene().Bodies[orvanth::TBodyId::Callisto], "Callisto", -19, 16}};
  }
  // Integer halves of the view's size, so an odd size rounds down: a width of 801 gives x 400.
  QPoint ViewCentre() { return {viewer().View()->width() / 2, viewer().View()->height() / 2}; }
  rt3d::TPoint3D CameraPosition() { return viewer().Scene().Camera->LocalToAbsolute3D({0, 0, 0}); }
  // Searches a 200 by 100 band, centred across the view and 100 pixels below its top, for a pixel
  // where the planet is hit. On failure only the EXPECT fails and a default (0,0) point comes
  // back, which the caller's ASSERT on ObjectAt then rejects.
  QPoint PointOnPlanet() {
    const int w = viewer().View()->width();
    QPoint p;
    EXPECT_TRUE(FindPointIn(QRect(w / 2 - 100, 100, 200, 100),
                            viewer().Scene().Bodies[orvanth::TBodyId::Orvanth], p));
    return p;
  }
};

// Each round first turns the rig to 25, 70 and names another body, so the click is seen to reset
// the tilt, turn the rig and rename.
TEST_F(Bodies, ButtonPutsTheBodyInTheMiddleOfTheView) {
  // Bodies part way round their orbits, and the rig left turned by earlier drags.
  Advance(50);
  for (const TBody& body : AllBodies()) {
    viewer().Scene().CameraRig->RotationAngle().SetX(25);
    viewer().Scene().CameraRig->RotationAngle().SetY(70);
    // Body 1 shows body 2 and every moon shows body 1, so the shown body always differs from the
    // one clicked.
    viewer().ShowBody(BodyOfKey(body.Index == 1 ? 2 : 1));
    ClickButton(body.Button);

    EXPECT_EQ(viewer().Overlays().NameLabel->text(), QString(body.Name));
    EXPECT_EQ(viewer().Overlays().FactSheetValues->Text(),
              orvanth::FactValues(BodyOfKey(body.Index)))
        << body.Name;
    EXPECT_FALSE(viewer().Overlays().FactSheetValues->isVisible()) << "the fact sheet stays hidden";
    EXPECT_EQ(CameraZ(), body.CameraZ) << body.Name;
    EXPECT_EQ(RigX(), 0) << body.Name;
    const float angle = body.Sphere->RotationAngle().Y();
    // For the planet the rig's turn equals the planet's own spin angle; for a moon it is that
    // angle less 90 degrees.
    const double yaw = body.Index == 1 ? angle : angle - 90.0;
    EXPECT_NEAR(AngleStep(yaw, RigY()), 0, 1e-4) << body.Name;

    const rt3d::TPoint3D camera = CameraPosition();
    if (body.Index == 1) {
      // Always the same meridian of the planet, whatever its spin has reached.
      const rt3d::TPoint3D seen =
          viewer().Scene().Bodies[orvanth::TBodyId::Orvanth]->AbsoluteToLocal3D(camera);
      EXPECT_NEAR(seen.X, 0, 1e-4);
      EXPECT_NEAR(seen.Y, 0, 1e-4);
      EXPECT_LT(seen.Z, 0);
    } else {
      // On the line from the planet through the moon, beyond the moon.
      const rt3d::TPoint3D moon = body.Sphere->LocalToAbsolute3D({0, 0, 0});
      // Io: k = 9 / 7, about 1.286, so the camera sits at 1.286 times the moon's position, 2 units
      // beyond a moon 7 from the planet.
      const float k = -body.CameraZ / body.OrbitRadius;
      EXPECT_NEAR(camera.X, moon.X * k, 1e-3) << body.Name;
      EXPECT_NEAR(camera.Y, 0, 1e-3) << body.Name;
      EXPECT_NEAR(camera.Z, moon.Z * k, 1e-3) << body.Name;
    }
    // Picking at the centre and projecting the sphere's centre must agree: the body is both hit
    // there and drawn there.
    EXPECT_EQ(ObjectAt(ViewCentre()), body.Sphere) << body.Name << " in the middle of the view";
    EXPECT_EQ(ViewPointOf(body.Sphere), ViewCentre()) << body.Name;
  }
  // The spheres go on turning; the moon drifts out of the middle again.
  const QPoint before = ViewPointOf(viewer().Scene().Bodies[orvanth::TBodyId::Callisto]);
  // Selection does not follow the moon: after 30 more steps its centre has moved off the middle.
  Advance(30);
  EXPECT_NE(ViewPointOf(viewer().Scene().Bodies[orvanth::TBodyId::Callisto]), before);
}

// Left and middle presses behave alike; right presses open the menu instead (next test).
TEST_F(Bodies, PressOnABodyNamesItAndStartsADragWithoutMovingTheCamera) {
  for (const TBody& body : AllBodies()) {
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton}) {
      // The body in the middle of the view, then something else named.
      ClickButton(body.Button);
      // The planet is looked for by search, while a moon stands in the middle, where its button
      // put it.
      const QPoint at = body.Index == 1 ? PointOnPlanet() : ViewCentre();
      ASSERT_EQ(ObjectAt(at), body.Sphere) << body.Name;
      // Planet pressed: Callisto named first; moon pressed: the planet named first, so the press
      // must rename.
      viewer().ShowBody(BodyOfKey(body.Index == 1 ? 5 : 1));
      // One unit off the body's own distance: a press that flew to the body would put the camera
      // back to CameraZ.
      viewer().Scene().Camera->Position().SetZ(body.CameraZ - 1);
      const float x = RigX(), y = RigY();

      Press(at, button);
      EXPECT_EQ(viewer().Overlays().NameLabel->text(), QString(body.Name));
      EXPECT_EQ(viewer().Overlays().FactSheetValues->Text(),
                orvanth::FactValues(BodyOfKey(body.Index)))
          << body.Name;
      EXPECT_TRUE(viewer().Orbit().Dragging()) << body.Name;
      // The drag starts from the pressed pixel, so a later move turns the rig from there.
      EXPECT_EQ(viewer().Orbit().LastDragPoint().X, at.x());
      EXPECT_EQ(viewer().Orbit().LastDragPoint().Y, at.y());
      EXPECT_EQ(CameraZ(), body.CameraZ - 1) << body.Name << ": the camera stays";
      EXPECT_EQ(RigX(), x);
      EXPECT_EQ(RigY(), y);
      Release(at, button);
      EXPECT_FALSE(viewer().Orbit().Dragging());
    }
  }
}

// Io is centred by its button while the planet is named; the right press must neither rename nor
// start a drag nor move the camera, which stays at Io's -9.
TEST_F(Bodies, RightPressOnABodyOpensTheMenuAndChangesNothingElse) {
  ClickButton(viewer().BodyButton(orvanth::TBodyId::Io));
  viewer().ShowBody(orvanth::TBodyId::Orvanth);
  const QPoint at = ViewCentre();
  ASSERT_EQ(ObjectAt(at), viewer().Scene().Bodies[orvanth::TBodyId::Io]);
  const float x = RigX(), y = RigY();

  Press(at, Qt::RightButton);
  ASSERT_TRUE(WaitFor([this] { return viewer().Overlays().ContextMenu->isVisible(); }));
  // The menu opens at the pointer, in global coordinates.
  EXPECT_EQ(viewer().Overlays().ContextMenu->pos(), viewer().mapToGlobal(at)) << "at the pointer";
  EXPECT_EQ(viewer().Overlays().NameLabel->text(), QString("Orvanth"));
  EXPECT_EQ(viewer().Overlays().FactSheetValues->Text(), orvanth::FactValues(BodyOfKey(1)));
  EXPECT_FALSE(viewer().Orbit().Dragging());
  Release(at, Qt::RightButton);
  viewer().Overlays().ContextMenu->close();
  EXPECT_TRUE(WaitFor([this] { return !viewer().Overlays().ContextMenu->isVisible(); }));
  EXPECT_EQ(CameraZ(), -9);
  EXPECT_EQ(RigX(), x);
  EXPECT_EQ(RigY(), y);
  // Closing the menu without choosing leaves the fact sheet hidden.
  EXPECT_FALSE(viewer().Overlays().FactSheetCaptions->isVisible());
}

// Captions and values are both 11 lines, so row i of one lies beside row i of the other; row 9
// pairs "Surface Pressure:" with each body's pressure.
TEST_F(Bodies, FactSheetRowsLineUpForEveryBody) {
  const QStringList captions = viewer().Overlays().FactSheetCaptions->Text().split('\n');
  ASSERT_EQ(captions.size(), 11);
  EXPECT_EQ(captions[9], QString("Surface Pressure:"));
  for (const TBody& body : AllBodies()) {
    ClickButton(body.Button);
    const QStringList values = viewer().Overlays().FactSheetValues->Text().split('\n');
    EXPECT_EQ(values.size(), 11) << body.Name;
    // The last row tells the planet's moon count or, for a moon, what it circles.
    EXPECT_EQ(values.last(), QString(body.Index == 1 ? "79 moons" : "Moon of Orvanth"));
  }
  ClickButton(viewer().BodyButton(orvanth::TBodyId::Ganymede));
  // Greek small letter mu, not the micro sign.
  EXPECT_EQ(viewer().Overlays().FactSheetValues->Text().split('\n')[9],
            QString::fromUtf8("1.2 \u03BCPa"));
  // U+00B5, the micro sign, must appear nowhere in the values.
  EXPECT_FALSE(viewer().Overlays().FactSheetValues->Text().contains(QChar(0x00B5)));
}

// Each case checks against the panel's state just before it, so the two toggling cases (space,
// then shift+space) hide the panel and show it again.
TEST_F(Bodies, SpaceAloneTogglesThePanel) {
  struct TCase {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    bool Toggles;
    const char* Name;
  };
  const TCase cases[] = {
      {Qt::Key_Space, Qt::NoModifier, true, "space"},
      {Qt::Key_Space, Qt::ShiftModifier, true, "shift+space types a space too"},
      {Qt::Key_Space, Qt::ControlModifier, false, "ctrl+space has no character"},
      {Qt::Key_Space, Qt::AltModifier, false, "alt+space"},
      {Qt::Key_A, Qt::NoModifier, false, "a"},
      {Qt::Key_Return, Qt::NoModifier, false, "enter"},
      {Qt::Key_F1, Qt::NoModifier, false, "a key with no character"},
  };
  // Name stays "Orvanth" throughout: no key here selects a body.
  for (const TCase& c : cases) {
    const bool shown = viewer().Overlays().ButtonPanel->isVisible();
    PressKey(c.Key, c.Modifiers);
    EXPECT_EQ(viewer().Overlays().ButtonPanel->isVisible() != shown, c.Toggles) << c.Name;
    EXPECT_EQ(viewer().Overlays().NameLabel->text(), QString("Orvanth"))
        << c.Name << " selected nothing";
  }
}

// A panel button with the focus takes Space and Return as a click on itself, which is seen as Io
// named and the camera back at -9 after being set to -20.
TEST_F(Bodies, FocusedButtonTakesTheSpaceAndKeepsTheFocusOverPressesOnTheView) {
  ClickButton(viewer().BodyButton(orvanth::TBodyId::Io));
  ASSERT_EQ(QApplication::focusWidget(), viewer().BodyButton(orvanth::TBodyId::Io))
      << "a clicked button takes the focus";
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
    viewer().ShowBody(orvanth::TBodyId::Orvanth);
    viewer().Scene().Camera->Position().SetZ(-20);
    PressKey(key);
    EXPECT_EQ(viewer().Overlays().NameLabel->text(), QString("Io")) << "the key clicked the button";
    EXPECT_EQ(CameraZ(), -9);
    EXPECT_TRUE(viewer().Overlays().ButtonPanel->isVisible()) << "and did not toggle the panel";
  }
  // A press on the view leaves the focus where it is.
  Click(BareViewPoint());
  viewer().ShowBody(orvanth::TBodyId::Orvanth);
  PressKey(Qt::Key_Space);
  EXPECT_EQ(viewer().Overlays().NameLabel->text(), QString("Io"));
  EXPECT_TRUE(viewer().Overlays().ButtonPanel->isVisible());
}

// A double click on bare view hides the panel and names nothing; one on Europa shows it again.
TEST_F(Bodies, DoubleClickOnTheViewOrABodyTogglesThePanel) {
  DoubleClick(BareViewPoint());
  EXPECT_FALSE(viewer().Overlays().ButtonPanel->isVisible());
  EXPECT_EQ(viewer().Overlays().NameLabel->text(), QString("Orvanth"));

  ClickButton(viewer().BodyButton(orvanth::TBodyId::Europa));
  viewer().ShowBody(orvanth::TBodyId::Orvanth);
  ASSERT_EQ(ObjectAt(ViewCentre()), viewer().Scene().Bodies[orvanth::TBodyId::Europa]);
  // Its presses name Europa, but the camera stays at Europa's -11 set by the button and no drag is
  // left running after the release.
  DoubleClick(ViewCentre());
  EXPECT_TRUE(viewer().Overlays().ButtonPanel->isVisible());
  EXPECT_EQ(viewer().Overlays().NameLabel->text(), QString("Europa")) << "named by its presses";
  EXPECT_EQ(CameraZ(), -11) << "not flown to";
  EXPECT_FALSE(viewer().Orbit().Dragging());
}

// The name strip and the fact sheet lie over the view but take no input: a press, a
// wheel turn or a double click there acts on whatever the view has beneath.
TEST_F(Bodies, OverlaysPassInputToTheView) {
  // Choosing "Show info" shows both fact sheet columns, so all three overlays can be tested.
  ChooseMenuItem(viewer().Actions().ShowInfo);
  ASSERT_TRUE(viewer().Overlays().FactSheetCaptions->isVisible());
  ASSERT_TRUE(viewer().Overlays().FactSheetValues->isVisible());
  for (QWidget* overlay : std::initializer_list<QWidget*>{viewer().Overlays().NameLabel,
                                                          viewer().Overlays().FactSheetCaptions,
                                                          viewer().Overlays().FactSheetValues}) {
    const QString name = overlay->objectName();
    const QRect area(overlay->mapTo(&viewer(), QPoint()), overlay->size());
    QPoint bare;
    // A null body asks for a point where nothing is hit; dropping the area's right 60 pixels keeps
    // the 50-pixel drag inside the overlay.
    ASSERT_TRUE(FindPointIn(area.adjusted(0, 0, -60, 0), nullptr, bare)) << name.toStdString();
    // The view is what the window finds under the point, so the overlay does not hit-test as a
    // child.
    ASSERT_EQ(viewer().childAt(bare), viewer().View()) << name.toStdString();

    viewer().Scene().CameraRig->RotationAngle().SetY(0);
    viewer().Scene().Camera->Position().SetZ(-15);
    Press(bare);
    MoveTo(bare + QPoint(25, 0));
    MoveTo(bare + QPoint(50, 0));
    Release(bare + QPoint(50, 0));
    // 50 pixels at camera -15: 50 x 0.3 x (8/33 + 0.1) = 15 x 0.34242, about 5.136 degrees.
    EXPECT_NEAR(RigY(), 50 * 0.3 * (8.0 / 33 + 0.1), 1e-3) << name.toStdString();

    Wheel(bare, 120);
    // One wheel notch (120) moves the camera one unit nearer, from -15 to -14.
    EXPECT_EQ(CameraZ(), -14) << name.toStdString();

    const bool shown = viewer().Overlays().ButtonPanel->isVisible();
    DoubleClick(bare);
    EXPECT_NE(viewer().Overlays().ButtonPanel->isVisible(), shown) << name.toStdString();

    Click(bare, Qt::RightButton);
    EXPECT_TRUE(WaitFor([this] { return viewer().Overlays().ContextMenu->isVisible(); }))
        << name.toStdString();
    viewer().Overlays().ContextMenu->close();
    EXPECT_TRUE(WaitFor([this] { return !viewer().Overlays().ContextMenu->isVisible(); }));
  }

  // Over the planet the press names the planet.
  viewer().Scene().CameraRig->RotationAngle().SetY(0);
  viewer().Scene().Camera->Position().SetZ(-15);
  viewer().ShowBody(orvanth::TBodyId::Io);
  QPoint onPlanet;
  // A pixel of the planet beneath the values column, so the click lands on the overlay first.
  ASSERT_TRUE(FindPointIn(viewer().Overlays().FactSheetValues->geometry(),
                          viewer().Scene().Bodies[orvanth::TBodyId::Orvanth], onPlanet));
  Click(onPlanet);
  EXPECT_EQ(viewer().Overlays().NameLabel->text(), QString("Orvanth"));
}

// The panel's face, 8 pixels in from its corner, is the panel itself; input there reaches neither
// the orbit controller nor the menu nor the panel's toggle.
TEST_F(Bodies, PanelFaceSwallowsPressWheelAndRightClick) {
  const QPoint face = viewer().Overlays().ButtonPanel->geometry().topLeft() + QPoint(8, 8);
  ASSERT_EQ(viewer().childAt(face), viewer().Overlays().ButtonPanel);
  // Pressing on the panel and dragging out over bare view starts no drag: the rig stays at 0, 0.
  Press(face);
  MoveTo(face + QPoint(0, 40));
  MoveTo(BareViewPoint());
  Release(BareViewPoint());
  EXPECT_FALSE(viewer().Orbit().Dragging());
  EXPECT_EQ(RigX(), 0);
  EXPECT_EQ(RigY(), 0);

  Wheel(face, 120);
  Wheel(face, -120);
  EXPECT_EQ(CameraZ(), -15);

  Click(face, Qt::RightButton);
  // The menu may open through a queued event, so those are delivered before checking it stayed
  // shut.
  DeliverQueuedEvents();
  EXPECT_FALSE(viewer().Overlays().ContextMenu->isVisible());

  DoubleClick(face);
  EXPECT_TRUE(viewer().Overlays().ButtonPanel->isVisible());
}

}  // namespace apptest
