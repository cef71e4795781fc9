#include "runtime3d/render/FrameLoop.h"

#include <QElapsedTimer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "runtime3d/render/GLContext.h"

namespace rt3d {

namespace {

// How long the main thread uploads texture bands at a time: short enough to go unseen
// between frames and ticks.
constexpr qint64 kTextureSliceNs = 4'000'000;

}  // namespace

TFrameLoop::TFrameLoop(QWidget& view, TGLContext& device, std::function<void()> frame,
                       std::function<void()> presented, TWithDevice withDevice)
    : FView(view),
      FDevice(device),
      FFrame(std::move(frame)),
      FPresented(std::move(presented)),
      FWithDevice(std::move(withDevice)),
      FSteadyClock(std::make_unique<TSteadyFrameClock>()),
      FClock(FSteadyClock.get()) {
  MakeAlarms();
}

TFrameLoop::~TFrameLoop() = default;

void TFrameLoop::MakeAlarms() {
  const bool frameDue = FNextFrame && FNextFrame->Waiting();
  const bool texturesDue = FNextTextureSlice && FNextTextureSlice->Waiting();
  const bool announcing = FAnnouncement && FAnnouncement->Waiting();
  const bool moving = FCameraStopped && FCameraStopped->Waiting();
  FNextFrame = std::make_unique<TAlarm>(*FClock, [this] {
    // A view the screen does not show yet (hidden, minimised, or shown but not yet placed
    // at its size) keeps the frame owed: the paint that shows it asks for it again.
    if (FState == TFrameState::Due && OnScreen()) FFrame();
  });
  FNextTextureSlice = std::make_unique<TAlarm>(*FClock, [this] { FeedTextures(); });
  FAnnouncement = std::make_unique<TAlarm>(*FClock, [this] { FPresented(); });
  // The screen shows a moving frame until a still one replaces it: no other input needed.
  FCameraStopped = std::make_unique<TAlarm>(*FClock, [this] {
    if (FQuality == TFrameQuality::Moving) RequestFrame();
  });
  if (frameDue) FNextFrame->SetIn(0);
  if (texturesDue) FNextTextureSlice->SetIn(0);
  if (announcing) FAnnouncement->SetIn(0);
  if (moving) FCameraStopped->SetIn(kStillAfterNs);
}

void TFrameLoop::SetClock(IFrameClock* clock) {
  FClock = clock ? clock : FSteadyClock.get();
  FLastStart = -1;
  MakeAlarms();
}

bool TFrameLoop::OnScreen() const {
  const QWindow* window = FView.window()->windowHandle();
  return FView.isVisible() && window && window->isExposed();
}

qint64 TFrameLoop::RefreshPeriod() const {
  const QScreen* display = FView.screen();
  const double refresh = display && display->refreshRate() > 1 ? display->refreshRate() : 60.0;
  return qint64(1e9 / refresh);
}

void TFrameLoop::RequestFrame() {
  switch (FState) {
    case TFrameState::Due:
      // Owed since the view was hidden, it waits for nothing: now it does.
      if (FNextFrame->Waiting()) return;
      break;
    case TFrameState::CatchingUp:
    case TFrameState::Closed:
      return;
    case TFrameState::Idle:
      FState = TFrameState::Due;
      break;
    case TFrameState::Drawing:
      // The state says Due once this frame ends.
      break;
  }
  // Animations are time-based: a frame drawn a little later shows the same motion.
  const qint64 period = RefreshPeriod();
  const qint64 since = FLastStart < 0 ? period : FClock->Now() - FLastStart;
  FNextFrame->SetIn(period - since);
}

void TFrameLoop::CameraMoved() {
  if (FState == TFrameState::Closed) return;
  // Later than it waits for: an alarm set again keeps the sooner time.
  FCameraStopped->Cancel();
  FCameraStopped->SetIn(kStillAfterNs);
}

void TFrameLoop::Close() {
  FState = TFrameState::Closed;
  FNextFrame->Cancel();
  FNextTextureSlice->Cancel();
  FAnnouncement->Cancel();
  FCameraStopped->Cancel();
}

bool TFrameLoop::Begin(bool stillOnly) {
  if (FState != TFrameState::Idle && FState != TFrameState::Due) return false;
  // Fewer samples only where a still frame cannot keep up with the display, decided by what
  // frames here took rather than by the device's name.
  const bool moving =
      FCameraStopped->Waiting() && FLowersMotion && !stillOnly && FStillFrameNs > RefreshPeriod();
  FQuality = moving ? TFrameQuality::Moving : TFrameQuality::Still;
  // This frame shows every change asked for until now.
  FNextFrame->Cancel();
  FLastStart = FClock->Now();
  FState = TFrameState::CatchingUp;
  return true;
}

void TFrameLoop::AnimationsTaken() {
  if (FState == TFrameState::CatchingUp) FState = TFrameState::Drawing;
}

void TFrameLoop::End(bool steadyWhole) {
  if (steadyWhole && FQuality == TFrameQuality::Still && FLastStart >= 0)
    FStillFrameNs = FClock->Now() - FLastStart;
  // Moves the busy event loop still holds are delivered after the frame: the camera has not
  // stopped before they could come.
  if (FQuality == TFrameQuality::Moving && FCameraStopped->Waiting()) CameraMoved();
  Settle();
  if (FState == TFrameState::Closed || !FDevice.TexturesInProgress()) return;
  FNextTextureSlice->SetIn(RefreshPeriod());
}

bool TFrameLoop::BeginOffScreen() {
  if (FState != TFrameState::Idle && FState != TFrameState::Due) return false;
  FOwedBeforeOffScreen = FState == TFrameState::Due;
  FState = TFrameState::Drawing;
  return true;
}

void TFrameLoop::EndOffScreen() {
  Settle();
  // A frame owed while the screen did not show the view waits on no alarm: the picture off
  // screen did not pay it.
  if (FOwedBeforeOffScreen && FState == TFrameState::Idle) FState = TFrameState::Due;
  FOwedBeforeOffScreen = false;
}

void TFrameLoop::Settle() {
  if (FState == TFrameState::Closed) return;
  FState = FNextFrame->Waiting() ? TFrameState::Due : TFrameState::Idle;
}

void TFrameLoop::Painted() {
  if (FState != TFrameState::Closed) FAnnouncement->SetIn(0);
}

void TFrameLoop::FeedTextures() {
  if (!FDevice.TexturesInProgress()) return;
  if (!FDevice.TextureBandReady()) return FNextTextureSlice->SetIn(RefreshPeriod());
  bool placed = false;
  const bool ran =
      FState != TFrameState::CatchingUp && FState != TFrameState::Drawing && FWithDevice([&] {
        // Bands for a few milliseconds, then the event loop's turn (a frame, a
        // tick) and on.
        QElapsedTimer slice;
        slice.start();
        do {
          placed = FDevice.UploadTextureBand() || placed;
        } while (slice.nsecsElapsed() < kTextureSliceNs && FDevice.TextureBandReady());
      });
  if (!ran) return;
  // A full image in place shows in the next frame.
  if (placed) RequestFrame();
  if (FDevice.TexturesInProgress())
    FNextTextureSlice->SetIn(FDevice.TextureBandReady() ? 0 : RefreshPeriod());
}

}  // namespace rt3d
