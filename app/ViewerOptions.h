#pragma once
// What the viewer gives the runtime that the runtime does not look up itself: the view's
// options as the user set them in the environment, and the reporter through which the
// runtime tells the user what they may need to know.

#include <functional>
#include <optional>

#include <QString>

#include "runtime3d/core/Reporter.h"
#include "runtime3d/render/ViewOptions.h"

// Notices go to standard error, a line each; failures go to the application's error handler
// on the event loop's next turn (never inside the frame or the input that met them), or to
// standard error when there is no event loop.
class TUserReporter final : public rt3d::IReporter {
 public:
  void Notice(const std::string& line) override;
  void Failure(std::exception_ptr failure) override;
};

// The presentation ORVANTH_PRESENTATION forces, if it names one; read before the
// application object exists.
std::optional<rt3d::TPresentation> ForcedPresentation();

// The environment variables the view's options are read from.
// "full" draws every frame whole (rt3d::TViewOptions::LimitFrames false).
inline constexpr char kFramesOption[] = "ORVANTH_FRAMES";
// "copy" or "compose" forces how frames reach the screen (rt3d::TPresentation).
inline constexpr char kPresentationOption[] = "ORVANTH_PRESENTATION";
// "full" draws every frame still, also while the user moves the camera.
inline constexpr char kMotionQualityOption[] = "ORVANTH_MOTION_QUALITY";

// ORVANTH_FRAMES, ORVANTH_PRESENTATION and ORVANTH_MOTION_QUALITY as view options (no
// reporter set); the device's renderer is asked through `renderer` only when the
// presentation is not named, and a value that names nothing is reported to `reporter`.
rt3d::TViewOptions ViewOptionsFromEnvironment(const std::function<QString()>& renderer,
                                              rt3d::IReporter& reporter);
