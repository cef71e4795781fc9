#pragma once
// How a view's frames reach the screen. On a software rasterizer the picture already sits in
// main memory: reading it back and painting it as the widget's face is a plain copy, far
// cheaper than having the window composed by GL. On a GPU the read-back stalls the pipeline
// and moves ~8 MB per 1080p frame: there the picture stays on the GPU and the window system
// composes it with the window.

#include <optional>

#include <QString>
#include <QStringView>

namespace rt3d {

enum class TPresentation {
  Copy,     // read back and painted as the widget's face
  Compose,  // handed to a GL child widget that the window composes
};

// The presentation a value of the option that forces one names ("copy" or "compose", in any case,
// spaces around ignored); none for any other value.
std::optional<TPresentation> NamedPresentation(QStringView value);

// A value from the environment as a one-line message quotes it: cut after 40 characters
// (with how many there were), line breaks and other control characters shown as "?".
QString QuotedOptionValue(QStringView value);

struct TPresentationChoice {
  TPresentation Presentation = TPresentation::Copy;
  // Empty, or the one line to show when the forced value means nothing.
  QString Warning;
};

// The presentation for a device whose GL_RENDERER is `renderer`, with `forced` the value of
// the option (empty when not given) and `forcedName` the name the user gave it under, which
// the warning quotes. A software rasterizer, or no renderer known, gets the copy; any other
// the composition. An unknown value is warned about and ignored.
TPresentationChoice ChoosePresentation(QStringView renderer, QStringView forced,
                                       QStringView forcedName);

// Before the QApplication exists: the surface format every context asks for and, unless
// `forced` is the copy, GL contexts that share their objects, so that a composing child
// widget can show the picture the view's own context drew.
void PrepareGLForViews(std::optional<TPresentation> forced);

}  // namespace rt3d
