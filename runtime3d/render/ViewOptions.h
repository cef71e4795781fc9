#pragma once
// What the program tells a view when it makes it: how its frames reach the screen, whether
// frames draw only what changed, whether moving frames may draw fewer samples, and where the view
// reports what a user may need to know. The view reads no settings of its own.

#include <functional>

#include <QString>
#include <QStringView>

#include "runtime3d/render/Presentation.h"

namespace rt3d {

class IReporter;

struct TViewOptions {
  // Chosen for the device by ChoosePresentation; the copy works everywhere.
  TPresentation Presentation = TPresentation::Copy;
  // Frames the scene asks for draw only what changed; false draws every frame whole.
  bool LimitFrames = true;
  // Frames drawn while the user moves the camera draw one sample where a still frame takes
  // longer than the display's refresh period; false draws every frame still.
  bool LowerMotionQuality = true;
  // Not owned; outlives the view and its input. Null: nothing is reported.
  IReporter* Reporter = nullptr;
};

// The options as a user gives them by name: `frames` "full" draws every frame whole, and any
// other value that is not empty is reported and draws only what changes;
// `presentation` forces "copy" or "compose", and any other value that is not empty is
// reported and leaves the choice to the device's renderer, which `renderer` gives (asked only when the
// presentation is not named). A report goes to `reporter` and quotes the value under the
// name the user gave it, `framesName` or `presentationName`. Where the values come from is
// the caller's; so is the options' Reporter.
TViewOptions NamedViewOptions(QStringView frames, QStringView framesName,
                              QStringView presentation, QStringView presentationName,
                              const std::function<QString()>& renderer, IReporter& reporter);

}  // namespace rt3d
