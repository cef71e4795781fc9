/*
 * Turns the option that forces a presentation into copy or compose, quotes its value for one-line
 * messages, and otherwise chooses by the renderer's name. ChoosePresentation asks
 * NamedPresentation first, and warns through QuotedOptionValue only when a non-empty value names
 * neither. PrepareGLForViews must run before the application exists.
 */
#include "runtime3d/render/Presentation.h"

#include <QCoreApplication>
#include <QSurfaceFormat>

#include "runtime3d/render/GLDevice.h"

namespace rt3d {

std::optional<TPresentation> NamedPresentation(QStringView value) {
  // Spaces around are dropped, so " Copy " names the copy.
  value = value.trimmed();
  if (value.compare(u"copy", Qt::CaseInsensitive) == 0) return TPresentation::Copy;
  if (value.compare(u"compose", Qt::CaseInsensitive) == 0) return TPresentation::Compose;
  return std::nullopt;
}

QString QuotedOptionValue(QStringView value) {
  constexpr qsizetype kShown = 40;
  QString quoted = value.left(kShown).toString();
  for (QChar& c : quoted) {
    // Line breaks are control characters too, so the message stays on one line.
    if (c.category() == QChar::Other_Control) c = u'?';
  }
  // A value of 50 characters shows its first 40, then "... (50 characters)".
  if (value.size() > kShown) {
    quoted += QStringLiteral("... (%1 characters)").arg(value.size());
  }
  return quoted;
}

TPresentationChoice ChoosePresentation(QStringView renderer, QStringView forced,
                                       QStringView forcedName) {
  if (const std::optional<TPresentation> named = NamedPresentation(forced)) return {*named, {}};
  TPresentationChoice choice;
  if (!forced.trimmed().isEmpty()) {
    choice.Warning = QStringLiteral("%1=%2 is neither copy nor compose; choosing by the renderer.")
                         .arg(forcedName, QuotedOptionValue(forced));
  }
  // Mesa's software rasterizers; swrast names itself "Software Rasterizer".
  static constexpr QStringView kSoftware[] = {u"llvmpipe", u"softpipe", u"swrast",
                                              u"software rasterizer"};
  // With no renderer name known, the device counts as software and keeps the copy.
  bool software = renderer.trimmed().isEmpty();
  for (QStringView name : kSoftware)
    software = software || renderer.contains(name, Qt::CaseInsensitive);
  if (!software) choice.Presentation = TPresentation::Compose;
  return choice;
}

void PrepareGLForViews(std::optional<TPresentation> forced) {
  QSurfaceFormat::setDefaultFormat(DeviceSurfaceFormat());
  // An unset optional also differs from Copy, so sharing is on unless the copy is forced.
  if (forced != TPresentation::Copy) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace rt3d
