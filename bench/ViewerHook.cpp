// The viewer exactly as the program starts it, plus what the start-up, glide and idle
// benchmarks read: the moment its first frame is on screen, when each full image took its
// small version's place and the peak memory then, the camera distance of each frame of the
// opening glide, and the frames and CPU time of a quiet spell. The program itself has no
// such output and no arguments.
//
// Usage: bench_viewer startup   prints "first-frame <monotonic ns>", one "in-place <body>
//                               <ns>" per image (-1: never drawn whole) and "settled <ns>
//                               <peak bytes>", then ends
//        bench_viewer glide [folder]
//                               prints "glide-frame <drawn ns> <shown ns> <distance>" for
//                               each frame of the first 3.5 s (when its drawing began and
//                               when it was handed to the window system); with a folder,
//                               saves the screen at the first frame and at the first one
//                               1.5 s later there as first-light.png and glide-1.5s.png
//        bench_viewer idle      prints the idle and auto-rotate figures
//        bench_viewer reach     prints "full-screen <ms>", when the first frame was on screen
//                               with the window full screen at the screen's size, in ms
//                               after the process started, then "rotate-frames <n>
//                               rotate-seconds <s>" for 5 s of auto-rotate once the opening
//                               glide is over; the same on any platform (X11, Wayland)

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <execinfo.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/Startup.h"
#include "bench/BenchUtil.h"
#include "runtime3d/animation/AnimationScheduler.h"
#include "runtime3d/core/Camera.h"
#include "runtime3d/material/Material.h"
#include "runtime3d/material/MaterialSource.h"
#include "runtime3d/material/Texture.h"

namespace {

// When main() is entered: what came before it is loading the program and its libraries.
const std::int64_t gMainEntered = bench::MonotonicNs();

long long Ns(std::int64_t value) {
  return static_cast<long long>(value);
}

// The running animations of the window's scheduler: the one place the hook reaches it.
int RunningAnimations(TMainWindow& viewer) {
  const rt3d::TAnimationScheduler* scheduler = viewer.View()->Root()->AnimationScheduler();
  return scheduler ? scheduler->Count() : 0;
}

rt3d::TTexture* TextureOf(rt3d::TSphere* sphere) {
  rt3d::TMaterial* material = sphere->MaterialSource()->Material();
  if (auto* lit = dynamic_cast<rt3d::TLightMaterial*>(material)) return lit->Texture;
  return dynamic_cast<rt3d::TTextureMaterial&>(*material).Texture;
}

// Milliseconds since this process started, by the kernel's own note of its start (in clock
// ticks since boot): no clock shared with a parent is needed.
double MsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  std::getline(stat, line);
  // Field 22 is the start time; the command name in field 2 may hold spaces, so count from
  // its closing parenthesis.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  const double startedMs = std::stod(field) * 1000.0 / double(sysconf(_SC_CLK_TCK));
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6 - startedMs;
}

// Watches the shown viewer for one mode and prints its figures. A child of the window: it
// lives as long as the window, and each step of a measurement is one member function that
// schedules the next.
class TViewerHook : public QObject {
 public:
  TViewerHook(TMainWindow& viewer, std::string mode, QString captures);

 private:
  rt3d::TViewport3D* View() const { return FViewer.View(); }
  // Runs `step` after `ms` of the event loop.
  void After(int ms, void (TViewerHook::*step)());
  void FramePresented();

  // --- Start-up: the first frame, then each full image in its small version's place ------
  void WatchImages();
  void LookAtImages();

  // --- Glide: the camera distance each frame shows ----------------------------------------
  void RecordGlide();
  void GlideFrameStarted();
  void GlideFramePresented();
  void SaveScreen(const char* name) const;

  // --- Idle: frames and CPU of a quiet spell, then of auto-rotate ---------------------------
  void StartIdle();
  void WaitUntilStill();
  void StartQuietSpell();
  void EndQuietSpell();

  // --- Reach: start-up to full screen and auto-rotate, the same on every platform --------
  void ReachFramePresented();

  // Auto-rotate's frames over 5 s, counted from now.
  void StartRotateSpell();
  void EndRotateSpell();

  TMainWindow& FViewer;
  const std::string FMode;
  const QString FCaptures;
  int FFrames = 0;  // frames on screen so far

  struct TBodyTexture {
    const char* Name;
    rt3d::TSphere* Sphere;
    std::int64_t InPlace = -1;
  };
  std::vector<TBodyTexture> FBodies;
  std::int64_t FFirstFrame = 0;
  bool FImagesReported = false;

  // When a frame of the view started being drawn, and the distance then: the moment whose
  // state the frame shows.
  std::int64_t FFrameStarted = 0;
  float FFrameDistance = 0;
  std::int64_t FGlideStart = 0;  // when the first frame was on screen; 0: not yet
  bool FMiddleSaved = false;

  bool FFullScreenSeen = false;
  bool FRotateWithRefresh = false;  // the rotate line names the screen's refresh rate

  // A spell's start.
  int FSpellFrames = 0;
  double FSpellCpu = 0;
  std::int64_t FSpellStart = 0;
};

TViewerHook::TViewerHook(TMainWindow& viewer, std::string mode, QString captures)
    : QObject(&viewer), FViewer(viewer), FMode(std::move(mode)), FCaptures(std::move(captures)) {
  std::printf("main-entered %lld window-shown %lld\n", Ns(gMainEntered), Ns(bench::MonotonicNs()));
  if (FMode == "glide") RecordGlide();
  if (FMode == "reach") {
    connect(View(), &rt3d::TViewport3D::FramePresented, this, &TViewerHook::ReachFramePresented);
  }
  connect(View(), &rt3d::TViewport3D::FramePresented, this, &TViewerHook::FramePresented);
}

void TViewerHook::After(int ms, void (TViewerHook::*step)()) {
  QTimer::singleShot(ms, Qt::PreciseTimer, this, step);
}

void TViewerHook::FramePresented() {
  if (++FFrames > 1) return;
  FFirstFrame = bench::MonotonicNs();
  std::printf("first-frame %lld %lld\n", Ns(FFirstFrame), Ns(bench::PeakResidentBytes()));
  std::fflush(stdout);
  if (FMode == "startup") WatchImages();
  if (FMode == "idle") After(500, &TViewerHook::StartIdle);
}

// Looks after every frame; ends once each image is in place, or 10 s after the first frame
// (a moon hidden behind the planet all that time is never drawn).
void TViewerHook::WatchImages() {
  const orvanth::TScene& scene = FViewer.Scene();
  FBodies = {{"planet", scene.Bodies[orvanth::TBodyId::Orvanth]},
             {"sky", scene.Sky},
             {"io", scene.Bodies[orvanth::TBodyId::Io]},
             {"europa", scene.Bodies[orvanth::TBodyId::Europa]},
             {"ganymede", scene.Bodies[orvanth::TBodyId::Ganymede]},
             {"callisto", scene.Bodies[orvanth::TBodyId::Callisto]}};
  connect(View(), &rt3d::TViewport3D::FramePresented, this, &TViewerHook::LookAtImages);
  auto* poll = new QTimer(this);
  connect(poll, &QTimer::timeout, this, &TViewerHook::LookAtImages);
  poll->start(100);
}

void TViewerHook::LookAtImages() {
  if (FImagesReported) return;
  const std::int64_t now = bench::MonotonicNs();
  bool all = true;
  for (TBodyTexture& body : FBodies) {
    const rt3d::TTexture* texture = TextureOf(body.Sphere);
    const rt3d::TTextureOnDevice held =
        texture ? View()->TextureOnDevice(*texture) : rt3d::TTextureOnDevice();
    if (body.InPlace < 0 && held.Handle && !held.Preview) {
      body.InPlace = now;
    }
    all = all && body.InPlace >= 0;
  }
  if (!all && now - FFirstFrame < 10'000'000'000) return;
  for (const TBodyTexture& body : FBodies) {
    std::printf("in-place %s %lld\n", body.Name, Ns(body.InPlace));
  }
  std::printf("settled %lld %lld\n", Ns(now), Ns(bench::PeakResidentBytes()));
  FImagesReported = true;
  std::fflush(stdout);
  QCoreApplication::exit(0);
}

void TViewerHook::RecordGlide() {
  connect(View(), &rt3d::TViewport3D::FrameStarted, this, &TViewerHook::GlideFrameStarted);
  connect(View(), &rt3d::TViewport3D::FramePresented, this, &TViewerHook::GlideFramePresented);
}

void TViewerHook::GlideFrameStarted() {
  FFrameStarted = bench::MonotonicNs();
  FFrameDistance = -FViewer.Scene().Camera->Position().Z();
}

// A screen grab takes a while: it comes after the frame's line. The first one holds up the
// glide's first tick, so the glide's time starts after it.
void TViewerHook::GlideFramePresented() {
  const std::int64_t shown = bench::MonotonicNs();
  std::printf("glide-frame %lld %lld %.3f\n", Ns(FFrameStarted), Ns(shown), FFrameDistance);
  std::fflush(stdout);
  if (FGlideStart == 0) {
    SaveScreen("first-light.png");
    FGlideStart = bench::MonotonicNs();
  } else if (!FMiddleSaved && FFrameStarted - FGlideStart >= 1'500'000'000) {
    FMiddleSaved = true;
    SaveScreen("glide-1.5s.png");
  }
  if (FFrameStarted - FGlideStart > 3'500'000'000) QCoreApplication::exit(0);
}

void TViewerHook::SaveScreen(const char* name) const {
  if (FCaptures.isEmpty()) return;
  QDir().mkpath(FCaptures);
  FViewer.screen()->grabWindow(0).save(QDir(FCaptures).filePath(QString::fromLatin1(name)));
}

// Rotation off; the quiet spell starts once nothing moves and the last frame is drawn.
void TViewerHook::StartIdle() {
  FViewer.Actions().AutoRotate->toggle();
  WaitUntilStill();
}

// Waits for the opening zoom to end (on a busy machine the first frame may come late) and
// the full images to be in place, then a second more.
void TViewerHook::WaitUntilStill() {
  if (RunningAnimations(FViewer) == 0 && !View()->TexturesInProgress()) {
    After(1000, &TViewerHook::StartQuietSpell);
  } else {
    After(100, &TViewerHook::WaitUntilStill);
  }
}

void TViewerHook::StartQuietSpell() {
  FSpellFrames = FFrames;
  FSpellCpu = bench::ProcessCpuSeconds();
  FSpellStart = bench::MonotonicNs();
  After(10000, &TViewerHook::EndQuietSpell);
}

void TViewerHook::EndQuietSpell() {
  const double seconds = (bench::MonotonicNs() - FSpellStart) / 1e9;
  std::printf("idle-frames %d cpu-seconds %.4f seconds %.3f\n", FFrames - FSpellFrames,
              bench::ProcessCpuSeconds() - FSpellCpu, seconds);
  FViewer.Actions().AutoRotate->toggle();
  FRotateWithRefresh = true;
  After(1000, &TViewerHook::StartRotateSpell);
}

void TViewerHook::ReachFramePresented() {
  const QScreen* screen = FViewer.screen();
  if (FFullScreenSeen || !FViewer.isFullScreen() || screen == nullptr ||
      FViewer.size() != screen->size())
    return;
  FFullScreenSeen = true;
  std::printf("full-screen %.1f\n", MsSinceProcessStart());
  std::fflush(stdout);
  After(4000, &TViewerHook::StartRotateSpell);
}

void TViewerHook::StartRotateSpell() {
  FSpellFrames = FFrames;
  FSpellStart = bench::MonotonicNs();
  After(5000, &TViewerHook::EndRotateSpell);
}

void TViewerHook::EndRotateSpell() {
  const double seconds = (bench::MonotonicNs() - FSpellStart) / 1e9;
  if (FRotateWithRefresh) {
    const QScreen* screen = FViewer.screen();
    std::printf("rotate-frames %d rotate-seconds %.3f refresh-hz %.1f\n", FFrames - FSpellFrames,
                seconds, screen ? screen->refreshRate() : 0.0);
  } else {
    std::printf("rotate-frames %d rotate-seconds %.3f\n", FFrames - FSpellFrames, seconds);
  }
  std::fflush(stdout);
  QCoreApplication::exit(0);
}

}  // namespace

// A crash says where it happened: the benchmark has no debugger attached.
void ReportCrash(int signal) {
  void* frames[64];
  const int count = backtrace(frames, 64);
  std::fprintf(stderr, "bench_viewer: signal %d\n", signal);
  backtrace_symbols_fd(frames, count, 2);
  std::_Exit(128 + signal);
}

int main(int argc, char** argv) {
  // As the program starts, before anything changes the environment.
  const orvanth::TUserEnvironment user = orvanth::TUserEnvironment::Record();
  std::signal(SIGSEGV, ReportCrash);
  const std::string mode = argc > 1 ? argv[1] : "startup";
  const QString captures = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  // The window owns the hook.
  return RunViewer(argc, argv, user, [mode, captures](TMainWindow& viewer) {
    new TViewerHook(viewer, mode, captures);
  });
}
