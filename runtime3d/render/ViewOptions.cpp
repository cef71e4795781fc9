/*
 * Turns the frames and presentation options, as a user gives them by name, into a view's options,
 * reporting to the reporter any value that means nothing.
 */
#include "runtime3d/render/ViewOptions.h"

#include <optional>

#include "runtime3d/core/Reporter.h"

namespace rt3d {

TViewOptions NamedViewOptions(QStringView frames, QStringView framesName,
                              QStringView presentation, QStringView presentationName,
                              const std::function<QString()>& renderer, IReporter& reporter) {
  TViewOptions options;
  // Only the exact "full" lifts the limit: " full" with spaces limits and is reported, while an
  // empty value limits silently.
  options.LimitFrames = frames != u"full";
  if (options.LimitFrames && !frames.trimmed().isEmpty()) {
    reporter.Notice(QStringLiteral("%1=%2 is not full; drawing only what changes.")
                        .arg(framesName, QuotedOptionValue(frames))
                        .toStdString());
  }
  // The renderer is asked only when the option does not decide.
  if (const std::optional<TPresentation> named = NamedPresentation(presentation)) {
    options.Presentation = *named;
    return options;
  }
  // This value names nothing here, so ChoosePresentation warns only when it is not empty.
  const TPresentationChoice choice = ChoosePresentation(renderer(), presentation, presentationName);
  if (!choice.Warning.isEmpty()) reporter.Notice(choice.Warning.toStdString());
  options.Presentation = choice.Presentation;
  return options;
}

}  // namespace rt3d
