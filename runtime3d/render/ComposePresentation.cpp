/*
 * Presents frames through a child presenter widget that shares a GL picture. Take publishes the
 * rendered target into that picture. Show marks the frame unpainted and asks the child to update.
 * The child's paint callback then reports to the frame loop. FUnpainted links Show to
 * ChildPainted, so Painted is told to the loop once per shown frame. Both child paints and view
 * paints ask the loop whether the picture still matches the view's device-pixel size, and request
 * another frame when the loop says so.
 */
#include "runtime3d/render/ComposePresentation.h"

#include <QPaintEvent>
#include <QWidget>

#include "runtime3d/render/ComposePresenter.h"
#include "runtime3d/render/FrameLoop.h"
#include "runtime3d/render/GLRenderTarget.h"
#include "runtime3d/render/GLSharedPicture.h"

namespace rt3d {

TComposePresentation::TComposePresentation(QWidget& view, TFrameLoop& loop,
                                           std::function<void()> unusable)
    : FView(view), FLoop(loop), FPicture(std::make_unique<TGLSharedPicture>()) {
  // The presenter is held through a QPointer, so the pointer becomes null once the presenter is
  // destroyed.
  FPresenter = new TComposePresenter(
      view, *FPicture, [this] { ChildPainted(); }, std::move(unusable));
}

void TComposePresentation::ChildPainted() {
  // The flag is captured before it is cleared, so the loop hears whether this paint answered a
  // frame that Show asked for.
  const bool asked = FUnpainted;
  if (FUnpainted) {
    FUnpainted = false;
    FLoop.Painted();
  }
  if (FLoop.PaintNeedsFrame(PictureFits(), asked)) FLoop.RequestFrame();
}

bool TComposePresentation::PictureFits() const {
  // Compares in device pixels. For example, a 400x300 view at ratio 2 fits only an 800x600
  // picture.
  return FPicture->Size() == DevicePixelSize(QSizeF(FView.size()), FView.devicePixelRatioF());
}

TComposePresentation::~TComposePresentation() {
  Close();
}

void TComposePresentation::Close() {
  // After this delete the QPointer is null, so the second call, from the destructor, deletes
  // nothing.
  delete FPresenter;
}

TDeviceResult TComposePresentation::Take(TGLFunctions& gl, TGLRenderTarget& target,
                                         const std::vector<TPixelRect>&, qreal scale,
                                         bool keepImage) {
  if (!FPicture->Publish(gl, target))
    return TDeviceResult::Failure(QStringLiteral("The frame could not be handed to the window."));
  // Reads back only on request; otherwise FImage keeps the last frame that was read.
  if (keepImage) {
    if (!target.ReadPixelsInto(FImage))
      return TDeviceResult::Failure(QStringLiteral("The frame could not be read back."));
    FImage.setDevicePixelRatio(scale);
  }
  return {};
}

void TComposePresentation::TakeBlack(QSize size, qreal scale) {
  FPicture->Clear();
  // expandedTo keeps the image at least 1x1, so a 0x0 size becomes a single black pixel.
  FImage = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  FImage.fill(Qt::black);
  FImage.setDevicePixelRatio(scale);
}

void TComposePresentation::Show(const std::vector<TPixelRect>&) {
  // Does nothing once the presenter has been closed or destroyed.
  if (!FPresenter) return;
  FUnpainted = true;
  FPresenter->update();
}

void TComposePresentation::PaintView(const QPaintEvent&, TAlphaColor) {
  // The child covers the view and paints the frame; a frame it has still to show counts as
  // shown here.
  if (FLoop.PaintNeedsFrame(PictureFits(), FUnpainted)) FLoop.RequestFrame();
}

void TComposePresentation::ReleaseDevice(TGLFunctions& gl) {
  FPicture->ReleaseDevice(gl);
}

}  // namespace rt3d
