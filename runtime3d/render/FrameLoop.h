#pragma once
// When a view draws. Whatever changes the scene only asks (RequestFrame); the loop answers any
// number of requests with one frame, no sooner than a refresh period after the last frame
// started, and calls the view's frame function, the one place a frame is drawn, telling it
// how (TFrameQuality): while the user moves the camera on a device that cannot draw a
// still frame within a refresh period, frames are drawn moving, and the first one after the
// camera stops, asked for by the loop itself, is still again. Between
// frames it takes the textures' full images up a few milliseconds at a time, and once a
// frame has been painted it says so from the event loop, after the paint has been flushed.

#include <cstdint>
#include <functional>
#include <memory>

#include "runtime3d/render/FrameClock.h"

class QWidget;

namespace rt3d {

class TGLContext;

enum class TFrameState : std::uint8_t {
  Idle,        // nothing owed: the screen has been asked to show the scene as it is
  Due,         // a change asked for a frame, which the loop's alarm will draw (or, while
               // the screen does not show the view, the next request once it does)
  CatchingUp,  // a frame has started and takes the animation ticks still owed: it shows
               // their changes, so they ask for nothing
  Drawing,     // a frame (or a picture off screen) is being drawn: a change asks for the next
  Closed,      // the view is going: nothing more is drawn
};

// How a frame is drawn. Still: at the view's sample count, the picture a screenshot shows.
// Moving: at one sample, which the eye does not miss while the whole picture moves.
enum class TFrameQuality : std::uint8_t { Still, Moving };

class TFrameLoop {
 public:
  // Runs work with the view's GL context current, outside a frame; false when the context
  // cannot be had now.
  using TWithDevice = std::function<bool(const std::function<void()>& work)>;

  // frame draws a frame (the view's frame function, which calls Begin and End); presented
  // emits the view's word that a frame is on screen. The view owns the loop.
  TFrameLoop(QWidget& view, TGLContext& device, std::function<void()> frame,
             std::function<void()> presented, TWithDevice withDevice);
  ~TFrameLoop();

  // The clock frames are paced by and waited for with (not owned; null: the real time). Set
  // before the view draws, it must outlive the loop or be replaced.
  void SetClock(IFrameClock* clock);
  TFrameState State() const { return FState; }
  // The time between two refreshes of the view's screen, in nanoseconds.
  qint64 RefreshPeriod() const;
  // Whether frames may be drawn moving at all (true until set).
  bool LowersMotion() const { return FLowersMotion; }
  void SetLowersMotion(bool value) { FLowersMotion = value; }
  // How long the last whole still frame took from Begin to End on the clock (0: none yet);
  // moving frames are drawn only while it is longer than a refresh period.
  qint64 StillFrameTime() const { return FStillFrameNs; }
  // The camera counts as stopped once no move came for this long, nor did a moving frame
  // end: longer than the gaps between a hand's moves, short enough that the still picture
  // follows the last move soon.
  static constexpr qint64 kStillAfterNs = 150'000'000;

  // --- Asking ----------------------------------------------------------------------------
  // The scene changed: one frame for however many requests come before it.
  void RequestFrame();
  // The user moved the camera (a drag, the wheel, a key, a pinch; never an animation), which
  // asked for its frame as any change does: frames may be drawn moving until it stops.
  void CameraMoved();
  // The view goes: no frame from now on.
  void Close();

  // --- The frame function's side ---------------------------------------------------------
  // A frame starts now (in turn or out of it): false, and nothing changes, inside another.
  // Its quality is decided here; stillOnly (a frame whose picture is kept as an image)
  // draws it still whatever moves.
  bool Begin(bool stillOnly = false);
  // The quality of the frame being drawn, or of the last one between frames.
  TFrameQuality Quality() const { return FQuality; }
  // Its animations are up to date: a change from now on asks for the next frame.
  void AnimationsTaken();
  // Drawn and handed over: textures still showing their previews are taken further.
  // steadyWhole: the frame drew the whole view into a target drawn into before, so that its
  // time is what such a frame costs (a still one's is kept: StillFrameTime).
  void End(bool steadyWhole = false);
  // A picture off screen (a screenshot) is drawn with the device; no frame, no pacing.
  bool BeginOffScreen();
  void EndOffScreen();
  // A painted frame is on screen once this paint is flushed.
  void Painted();
  // Whether a paint of the view must ask for a frame: when no picture of the view's pixel
  // size is there to show (shown for the first time, a new size or scale), or, in a paint
  // that shows no new frame, when one fell due while the view was hidden. Anything else a
  // paint is for (a focus change, a menu closing over the view) changes nothing drawn.
  bool PaintNeedsFrame(bool pictureFits, bool showsNewFrame) const {
    return !pictureFits || (!showsNewFrame && FState == TFrameState::Due);
  }

 private:
  void MakeAlarms();
  void Settle();
  bool OnScreen() const;
  void FeedTextures();

  QWidget& FView;
  TGLContext& FDevice;
  std::function<void()> FFrame;
  std::function<void()> FPresented;
  TWithDevice FWithDevice;
  std::unique_ptr<TSteadyFrameClock> FSteadyClock;
  IFrameClock* FClock = nullptr;
  std::unique_ptr<TAlarm> FNextFrame;
  std::unique_ptr<TAlarm> FNextTextureSlice;
  std::unique_ptr<TAlarm> FAnnouncement;
  // Waits while the camera moves; rings once it stopped (see kStillAfterNs).
  std::unique_ptr<TAlarm> FCameraStopped;
  qint64 FLastStart = -1;  // when the last frame started, on FClock; -1: none yet
  TFrameState FState = TFrameState::Idle;
  bool FOwedBeforeOffScreen = false;  // a picture off screen started while a frame was owed
  bool FLowersMotion = true;
  TFrameQuality FQuality = TFrameQuality::Still;
  qint64 FStillFrameNs = 0;
};

}  // namespace rt3d
