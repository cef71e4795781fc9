#include "app/Startup.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include "app/AboutWindow.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/UrlOpener.h"
#include "app/ViewerOptions.h"
#include "assets/Assets.h"
#include "runtime3d/animation/AnimationScheduler.h"
#include "runtime3d/render/GLDevice.h"
#include "runtime3d/render/Presentation.h"
#include "scene/SceneDefinition.h"

void HoldUntilFirstFrame(TMainWindow& window) {
  rt3d::TAnimationScheduler* scheduler = window.View()->Root()->AnimationScheduler();
  if (!scheduler) return;
  scheduler->SetHeld(true);
  // The scheduler outlives the window, and the connection goes with the window.
  QObject::connect(
      window.View(), &rt3d::TViewport3D::FramePresented, &window,
      [scheduler] { scheduler->SetHeld(false); }, Qt::SingleShotConnection);
}

namespace {

int gEndRequests[2] = {-1, -1};
volatile std::sig_atomic_t gEndRequested = 0;

volatile std::sig_atomic_t gLoopRunning = 0;

void RequestEnd(int signal) {
  // A start-up stuck in a library (a thread it cannot start) never reaches the loop: asked
  // again before then, the viewer ends at once, by the signal.
  if (gEndRequested != 0 && gLoopRunning == 0) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  gEndRequested = 1;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(gEndRequests[1], &byte, 1);
}

// The requests caught since start-up, and those to come, end the event loop. Caught here
// too for a caller of RunViewer whose main() did not.
void EndOnTerminationSignals(QObject& owner) {
  CatchTerminationSignals();
  if (gEndRequests[0] < 0) return;
  auto* notifier = new QSocketNotifier(gEndRequests[0], QSocketNotifier::Read, &owner);
  QObject::connect(notifier, &QSocketNotifier::activated, &owner, [] {
    char drained[16];
    while (read(gEndRequests[0], drained, sizeof drained) > 0) {
    }
    TApplication::Terminate();
  });
}

}  // namespace

void CatchTerminationSignals() {
  if (gEndRequests[0] < 0 && pipe2(gEndRequests, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = RequestEnd;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool EndRequested() {
  return gEndRequested != 0;
}

int RunViewer(int argc, char** argv, const orvanth::TUserEnvironment& user,
              const std::function<void(TMainWindow&)>& shown) {
  // Asked to end before there is anything to take down: nothing more to do.
  if (EndRequested()) return 0;
  rt3d::PrepareGLForViews(ForcedPresentation());
  // The toolkit gets the program's name alone: its own options (-reverse, -style, ...) are
  // not the user's to give, and the program's options are read before this.
  int toolkitArgc = argc > 0 ? 1 : 0;
  char* toolkitArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  TApplication application(toolkitArgc, toolkitArgv);
  EndOnTerminationSignals(application);
  // The textures' small versions decode right away, but not before the application object
  // is complete: Qt's image readers look up their plugins through it, and a worker doing so
  // while it is being built crashed the viewer. The full images wait until the view has
  // drawn their small versions: until then every core goes to getting that frame on screen.
  orvanth::TTextureImages textures =
      orvanth::StartDecodingTextures(orvanth::TTextureArrival::SmallFirst);
  TApplication::setApplicationName(QStringLiteral("Moons of Orvanth"));
  TApplication::setApplicationVersion(QStringLiteral(ORVANTH_VERSION));
  TApplication::setWindowIcon(QIcon(QPixmap::fromImage(
      QImage::fromData(orvanth::assets::Png(orvanth::assets::Image::Icon).data(),
                       int(orvanth::assets::Png(orvanth::assets::Image::Icon).size())))));

  // One scheduler for every animation of the program; it outlives the windows, whose
  // animations run on it.
  rt3d::TAnimationScheduler animationScheduler(rt3d::CreateQtAnimationPlatform());

  // Checked before any window exists: a program that cannot draw says so and ends without
  // having built one.
  QString renderer;
  QString deviceError = rt3d::CheckOpenGLDevice(&renderer).Message();
  std::unique_ptr<TMainWindow> mainWindow;
  if (deviceError.isEmpty()) {
    // The window reports what its view meets; this reporter only what the options say.
    TUserReporter reporter;
    mainWindow = std::make_unique<TMainWindow>(
        animationScheduler, textures,
        ViewOptionsFromEnvironment([&renderer] { return renderer; }, reporter));
    HoldUntilFirstFrame(*mainWindow);
    // The view's own device, made now while the textures decode, is ready for the first
    // frame.
    deviceError = mainWindow->View()->PrepareDevice().Message();
  }
  if (!deviceError.isEmpty()) {
    std::fprintf(stderr, "%s\n", deviceError.toLocal8Bit().constData());
    application.ShowError(deviceError);
    mainWindow.reset();
    return 1;
  }
  // The browser the address opens gets the user's environment, not the one changed for
  // this program; a failure to start it is reported as any handler's.
  auto aboutWindow = std::make_unique<TAboutWindow>(mainWindow.get(), [&user](const QUrl& url) {
    TApplication::RunHandler([&] { orvanth::OpenUrlAsUser(url, user); });
  });
  mainWindow->SetAboutWindow(aboutWindow.get());
  mainWindow->show();
  if (shown) shown(*mainWindow);
  gLoopRunning = 1;
  const int result = application.exec();
  gLoopRunning = 0;
  // The About window first: it watches the main window.
  aboutWindow.reset();
  mainWindow.reset();
  return result;
}
