/*
 * Implements the reporter the runtime is handed and reads the view's options from environment
 * variables. Notices are printed at once, while a failure is posted to the application's handler
 * through the event loop when an application object exists and printed otherwise. The option
 * readers call qEnvironmentVariable on every call, so they see whatever the environment holds at
 * that moment.
 */
#include "app/ViewerOptions.h"

#include <cstdio>

#include <QCoreApplication>
#include <QMetaObject>

#include "app/Application.h"

void TUserReporter::Notice(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

void TUserReporter::Failure(std::exception_ptr failure) {
  if (QCoreApplication* application = QCoreApplication::instance()) {
    // An error box opened inside a frame or an input would run the event loop in there.
    QMetaObject::invokeMethod(
        application, [failure] { TApplication::HandleException(failure); }, Qt::QueuedConnection);
    return;
  }
  // Nobody could show it: at least it is not lost.
  const QString message = ErrorMessageFor(failure);
  // An empty message is not printed, so a failure with no text leaves no blank line on standard
  // error.
  if (!message.isEmpty()) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

std::optional<rt3d::TPresentation> ForcedPresentation() {
  return rt3d::NamedPresentation(qEnvironmentVariable(kPresentationOption));
}

rt3d::TViewOptions ViewOptionsFromEnvironment(const std::function<QString()>& renderer,
                                              rt3d::IReporter& reporter) {
  rt3d::TViewOptions options = rt3d::NamedViewOptions(
      qEnvironmentVariable(kFramesOption), QString::fromLatin1(kFramesOption),
      qEnvironmentVariable(kPresentationOption),
      QString::fromLatin1(kPresentationOption), renderer, reporter);
  const QString motion = qEnvironmentVariable(kMotionQualityOption);
  // The value is trimmed and compared without case, so " FULL " counts as full; an unset or blank
  // variable is not reported but is still not full.
  const bool full = motion.trimmed().compare(u"full", Qt::CaseInsensitive) == 0;
  if (!full && !motion.trimmed().isEmpty()) {
    reporter.Notice(
        QStringLiteral("%1=%2 is not full; moving frames draw fewer samples where the "
                       "device cannot keep up.")
            .arg(QLatin1StringView(kMotionQualityOption), rt3d::QuotedOptionValue(motion))
            .toStdString());
  }
  // Anything but full lowers motion quality: unset gives full false, so LowerMotionQuality is
  // true.
  options.LowerMotionQuality = !full;
  return options;
}
