#pragma once
// The options the suites' views are made with, read as the program reads them: the
// presentation ORVANTH_PRESENTATION names (the composed runs of the suites set it), else the
// one this machine's device gets; frames as ORVANTH_FRAMES says.

#include <QString>

#include "app/ViewerOptions.h"
#include "runtime3d/core/Reporter.h"
#include "runtime3d/render/GLDevice.h"
#include "runtime3d/render/ViewOptions.h"

namespace rt3d::test {

// Before the application object: GL contexts share their objects unless the copy is forced.
inline void PrepareGLForSuiteViews() {
  PrepareGLForViews(NamedPresentation(qEnvironmentVariable(kPresentationOption)));
}

inline TViewOptions SuiteViewOptions(IReporter* reporter = nullptr) {
  struct TIgnored final : IReporter {
    void Notice(const std::string&) override {}
    void Failure(std::exception_ptr) override {}
  } ignored;
  // Asking the device makes a context: once per suite is enough.
  static const TViewOptions fromEnvironment = NamedViewOptions(
      qEnvironmentVariable(kFramesOption), QString::fromLatin1(kFramesOption),
      qEnvironmentVariable(kPresentationOption),
      QString::fromLatin1(kPresentationOption), [] { return DeviceRendererName(); }, ignored);
  TViewOptions options = fromEnvironment;
  options.Reporter = reporter;
  return options;
}

}  // namespace rt3d::test
