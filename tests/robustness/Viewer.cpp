/*
 * Builds the program's main and About windows for whole-program tests, reads back body angles,
 * orbit radii and the camera rig's matrix as gtest assertions, and runs child processes whose
 * mixed output is collected. StartProcess and FinishProcess form a pair: the first returns a pid
 * and the read end of a pipe, and the second drains that pipe until end of file or timeout and
 * then reaps the child. RunSelf chains both to run one test of this same executable. ShownErrors
 * is one process-wide list, filled by whatever hook pushes into it.
 */
#include "Viewer.h"

#include <QCoreApplication>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/ViewerOptions.h"
#include "runtime3d/render/GLDevice.h"

namespace robustness {

// A function-local static, made on first use and kept until exit; every test in the process shares
// it, and nothing here clears it.
std::vector<QString>& ShownErrors() {
  static std::vector<QString> errors;
  return errors;
}

TViewer::TViewer(bool shown, rt3d::TAnimationScheduler* animations) {
  // Without a scheduler from the caller, the viewer makes one on the Qt platform and keeps it in
  // FOwnAnimations, which is declared first and so destroyed after both windows.
  if (!animations) {
    FOwnAnimations = std::make_unique<rt3d::TAnimationScheduler>(rt3d::CreateQtAnimationPlatform());
    animations = FOwnAnimations.get();
  }
  // The view's options as the program reads them.
  TUserReporter reporter;
  FMainWindow =
      std::make_unique<TMainWindow>(*animations, orvanth::TTextureImages{},
                                    ViewOptionsFromEnvironment(rt3d::DeviceRendererName, reporter));
  // The link handler ignores its URL, so following the About window's link does nothing.
  FAboutWindow = std::make_unique<TAboutWindow>(FMainWindow.get(), [](const QUrl&) {});
  FMainWindow->SetAboutWindow(FAboutWindow.get());
  auto dialog = std::make_unique<orvanth::screenshot::TScriptedSaveDialog>();
  // The raw pointer is taken before the move; the main window then owns the dialog, so FDialog is
  // valid only while FMainWindow lives.
  FDialog = dialog.get();
  FMainWindow->ReplaceSaveDialog(std::move(dialog));
  if (shown) {
    FMainWindow->show();
    // EXPECT rather than ASSERT, since a constructor cannot return through ASSERT: a window that
    // never appears is recorded and construction still completes.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FMainWindow.get())) << "the main window never showed";
  }
}

TViewer::~TViewer() {
  // The About window, made with the main window passed to it, goes first; events posted during
  // teardown are then delivered before FOwnAnimations is destroyed by member order.
  FAboutWindow.reset();
  FMainWindow.reset();
  QCoreApplication::processEvents();
}

double OrbitRadius(TMainWindow& viewer, int bodyIndex) {
  const rt3d::TVector3D planet =
      viewer.Scene().Bodies[orvanth::TBodyId::Orvanth]->AbsolutePosition();
  // Entries 0 and 1 are nullptr, so only body indices 2 to 5 may be passed. The distance is taken
  // in double: a moon at (7, 0, 0) with the planet at the origin gives 7, which is
  // kOrbitRadius[2].
  const rt3d::TSphere* moon[6] = {nullptr,
                                  nullptr,
                                  viewer.Scene().Bodies[orvanth::TBodyId::Io],
                                  viewer.Scene().Bodies[orvanth::TBodyId::Europa],
                                  viewer.Scene().Bodies[orvanth::TBodyId::Ganymede],
                                  viewer.Scene().Bodies[orvanth::TBodyId::Callisto]};
  const rt3d::TVector3D at = const_cast<rt3d::TSphere*>(moon[bodyIndex])->AbsolutePosition();
  const double dx = double(at.X) - planet.X;
  const double dy = double(at.Y) - planet.Y;
  const double dz = double(at.Z) - planet.Z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

::testing::AssertionResult RigIsRotation(TMainWindow& viewer, double tolerance) {
  const rt3d::TMatrix3D& m = viewer.Scene().CameraRig->LocalMatrix();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double dot = 0;
      // Entry (i, j) of M times its transpose, over the upper 3 x 3 only. A row scaled by 1.001
      // gives 1.002001 against itself, off by about 2e-3, which fails the default 1e-4.
      for (int k = 0; k < 3; ++k) dot += double(m.m[i][k]) * m.m[j][k];
      const double expected = i == j ? 1 : 0;
      // The isfinite test is needed because a NaN compares false with the tolerance and would
      // otherwise pass.
      if (!std::isfinite(dot) || std::abs(dot - expected) > tolerance) {
        return ::testing::AssertionFailure()
               << "rows " << i << " and " << j << " of the rig's matrix give " << dot
               << " instead of " << expected << " (angles "
               << viewer.Scene().CameraRig->RotationAngle().X() << ", "
               << viewer.Scene().CameraRig->RotationAngle().Y() << ", "
               << viewer.Scene().CameraRig->RotationAngle().Z() << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult OrbitsKeepTheirRadii(TMainWindow& viewer, double tolerance) {
  // Only 2 to 5, the indices whose moon entries are not null.
  for (int body = 2; body <= 5; ++body) {
    const double radius = OrbitRadius(viewer, body);
    if (!std::isfinite(radius) || std::abs(radius - kOrbitRadius[body]) > tolerance) {
      return ::testing::AssertionFailure()
             << "body " << body << " orbits at " << radius << " instead of " << kOrbitRadius[body];
    }
  }
  return ::testing::AssertionSuccess();
}

TProcess StartProcess(const std::vector<std::string>& argv,
                      const std::vector<std::pair<std::string, std::string>>& env,
                      const std::vector<std::string>& unset, std::uint64_t addressSpace) {
  int channel[2];
  // Both ends close on exec; the child's stdout and stderr, made by dup2, do not carry the flag,
  // so the child keeps only those. On failure the default TProcess, with Pid -1, is returned, and
  // FinishProcess reports it.
  if (::pipe2(channel, O_CLOEXEC) != 0) return {};
  // Everything the child needs is made before fork: only async-signal-safe calls after.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> environment;
  // Copies the parent's environment, dropping each entry that starts with "name=" for a name in
  // env or unset; matching "PATH=" keeps "PATHX=..." in place.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : env) replaced |= entry.rfind(name + "=", 0) == 0;
    for (const std::string& name : unset) replaced |= entry.rfind(name + "=", 0) == 0;
    if (!replaced) environment.push_back(entry);
  }
  // Overrides go last, so each name in env appears once, with its new value.
  for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
  std::vector<char*> envp;
  // Pointers into environment's strings; the vector is not resized after this, so they stay valid
  // through execve.
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) return {};
  // In the child, exit 126 means the address limit could not be set, and 127 means execve failed;
  // the parent sees both as a normal exit with that status.
  if (pid == 0) {
    ::dup2(channel[1], STDOUT_FILENO);
    ::dup2(channel[1], STDERR_FILENO);
    if (addressSpace != 0) {
      const rlimit limit{rlim_t(addressSpace), rlim_t(addressSpace)};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(channel[1]);
  // The parent closes its write end, so read returns 0 once the child and anything it started have
  // closed theirs.
  return {pid, channel[0]};
}

TChildOutcome FinishProcess(TProcess process, int timeoutMs) {
  TChildOutcome outcome;
  // An unstarted process comes back with Exited false and Status -1.
  if (process.Pid < 0) {
    outcome.Output = "could not start the child process";
    outcome.Status = -1;
    return outcome;
  }
  int left = timeoutMs;
  char buffer[4096];
  while (true) {
    pollfd wait{process.OutputFd, POLLIN, 0};
    // Waits in slices of at most 100 ms, and only idle slices use up the budget: with 250 ms and a
    // silent child, left goes 150, 50, then -50, and the child is killed.
    const int ready = ::poll(&wait, 1, std::min(left, 100));
    if (ready > 0) {
      const ssize_t got = ::read(process.OutputFd, buffer, sizeof buffer);
      // Zero is end of file and negative is a read error; either ends the read loop.
      if (got <= 0) break;
      outcome.Output.append(buffer, std::size_t(got));
      continue;
    }
    left -= 100;
    if (left <= 0) {
      ::kill(process.Pid, SIGKILL);
      outcome.Output += "\n[killed: still running after the time allowed]";
      break;
    }
  }
  ::close(process.OutputFd);
  int status = 0;
  ::waitpid(process.Pid, &status, 0);
  outcome.Exited = WIFEXITED(status);
  // Holds the exit code after a normal exit, and the terminating signal otherwise.
  outcome.Status = outcome.Exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return outcome;
}

std::string ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  // Walks the colon-separated folders, with a trailing segment included by the <=. Empty segments
  // are skipped: "/a::/b" tries /a/name, then /b/name. An unset PATH gives one empty segment and
  // so an empty result.
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

TChildOutcome RunSelf(const std::string& testName,
                      const std::vector<std::pair<std::string, std::string>>& env) {
  char self[4096] = {};
  // readlink does not add a terminator; the zeroed buffer and the size - 1 keep one.
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {false, -1, "cannot find this program"};
  // Runs only the named test, disabled tests included, with a 240000 ms (4-minute) limit.
  TChildOutcome outcome = FinishProcess(
      StartProcess({self, "--gtest_also_run_disabled_tests", "--gtest_filter=" + testName}, env),
      240000);
  std::printf("---- child %s ----\n%s---- end of child ----\n", testName.c_str(),
              outcome.Output.c_str());
  return outcome;
}

void TManualClockTest::SetUp() {
  // FClock and FTimer start as nullptr and are handed to the platform maker; tests use them only
  // after SetUp.
  FAnimations = std::make_unique<rt3d::TAnimationScheduler>(
      rt3d::MakeManualAnimationPlatform(FClock, FTimer));
}

void TManualClockTest::TearDown() {
  // A viewer made on FAnimations must be gone by now, as its animations run on it.
  FAnimations.reset();
  QCoreApplication::processEvents();
}

std::array<float, 5> BodyAngles(TMainWindow& viewer) {
  return {viewer.Scene().Bodies[orvanth::TBodyId::Orvanth]->RotationAngle().Y(),
          viewer.Scene().Bodies[orvanth::TBodyId::Io]->RotationAngle().Y(),
          viewer.Scene().Bodies[orvanth::TBodyId::Europa]->RotationAngle().Y(),
          viewer.Scene().Bodies[orvanth::TBodyId::Ganymede]->RotationAngle().Y(),
          viewer.Scene().Bodies[orvanth::TBodyId::Callisto]->RotationAngle().Y()};
}

}  // namespace robustness
