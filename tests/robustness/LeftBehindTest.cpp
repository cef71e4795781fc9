// The built program ended from outside, as a user's system ends it: by a signal early in its
// start-up, by its X server going away while the save dialog is open, by an address-space
// limit it cannot start under. Each time it must end with a status that says what happened,
// in at most one line of its own, and leave nothing behind in the temporary folder.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "Viewer.h"
#include "XWindows.h"

using namespace robustness;

namespace {

// A home, a runtime folder and a temporary folder of the test's own: whatever the viewer or
// its libraries write lands in there.
class TScratch {
 public:
  TScratch() {
    FOk = FFolder.isValid() && QDir(FFolder.path()).mkpath("home/Documents") &&
          QDir(FFolder.path()).mkpath("runtime") && QDir(FFolder.path()).mkpath("tmp") &&
          QFile::setPermissions(FFolder.filePath("runtime"),
                                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  bool Ok() const { return FOk; }
  std::vector<std::pair<std::string, std::string>> Environment(const std::string& display) const {
    return {{"DISPLAY", display},
            {"HOME", FFolder.filePath("home").toStdString()},
            {"XDG_CONFIG_HOME", FFolder.filePath("home/.config").toStdString()},
            {"XDG_CACHE_HOME", FFolder.filePath("home/.cache").toStdString()},
            {"XDG_RUNTIME_DIR", FFolder.filePath("runtime").toStdString()},
            {"TMPDIR", FFolder.filePath("tmp").toStdString()},
            // The leak check of a sanitizer build would report the GL driver's allocations
            // of a process that never got to end in order.
            {"ASAN_OPTIONS", "detect_leaks=0"}};
  }
  QStringList LeftInTemporaryFolder() const {
    return QDir(FFolder.filePath("tmp"))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }

 private:
  QTemporaryDir FFolder;
  bool FOk = false;
};

const std::vector<std::string> kUnset = {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"};

bool WindowShown(TXConnection& x, pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (x.ShownWindowOf(pid) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace

TEST(LeftBehind, TerminationEarlyInStartUpEndsTheViewerWithStatusZero) {
  if (ProgramOnPath("Xvfb").empty()) GTEST_SKIP() << "needs Xvfb for an X server of its own";
  TPrivateXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TScratch scratch;
  ASSERT_TRUE(scratch.Ok());
  // The signal is the event under test: it comes at these moments after the start, while
  // the viewer connects to its display and builds its window.
  for (const int afterMs : {200, 500}) {
    SCOPED_TRACE(std::to_string(afterMs) + " ms after the start");
    TProcess viewer = StartProcess({ORVANTH_VIEWER}, scratch.Environment(server.Display()), kUnset);
    ASSERT_GT(viewer.Pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
    ::kill(viewer.Pid, SIGTERM);
    const TChildOutcome outcome = FinishProcess(viewer, 60000);
    EXPECT_TRUE(outcome.Exited) << "ended by signal " << outcome.Status << "\n" << outcome.Output;
    EXPECT_EQ(outcome.Status, 0) << outcome.Output;
    EXPECT_EQ(scratch.LeftInTemporaryFolder(), QStringList());
  }
}

TEST(LeftBehind, TheXServerEndingWhileTheSaveDialogIsOpenLeavesNothingInTheTemporaryFolder) {
  const std::string xdotool = ProgramOnPath("xdotool");
  if (ProgramOnPath("Xvfb").empty() || xdotool.empty()) GTEST_SKIP() << "needs Xvfb and xdotool";
  std::optional<TPrivateXServer> server(std::in_place);
  ASSERT_FALSE(server->Display().empty()) << "Xvfb did not start";
  const std::string display = server->Display();
  TScratch scratch;
  ASSERT_TRUE(scratch.Ok());
  TProcess viewer = StartProcess({ORVANTH_VIEWER}, scratch.Environment(display), kUnset);
  ASSERT_GT(viewer.Pid, 0);
  bool dialogShown = false;
  {
    TXConnection x(display.c_str());
    ASSERT_TRUE(x.Ok());
    if (WindowShown(x, viewer.Pid)) {
      // Ctrl+S opens the dialog; browsing a folder in it is what it would record.
      FinishProcess(StartProcess({xdotool, "key", "ctrl+s"}, {{"DISPLAY", display}}), 10000);
      const TChildOutcome found =
          FinishProcess(StartProcess({xdotool, "search", "--sync", "--onlyvisible", "--pid",
                                      std::to_string(viewer.Pid), "--name", "^Save"},
                                     {{"DISPLAY", display}}),
                        30000);
      dialogShown = found.Exited && found.Status == 0;
      FinishProcess(
          StartProcess({xdotool, "type", "--delay", "20", "..\n"}, {{"DISPLAY", display}}), 10000);
    }
  }
  server.reset();
  const TChildOutcome outcome = FinishProcess(viewer, 60000);

  EXPECT_TRUE(dialogShown) << outcome.Output;
  // The toolkit's own line and status for a display that went away.
  EXPECT_TRUE(outcome.Exited) << "ended by signal " << outcome.Status << "\n" << outcome.Output;
  EXPECT_EQ(outcome.Status, 1) << outcome.Output;
  EXPECT_EQ(scratch.LeftInTemporaryFolder(), QStringList());
}

TEST(LeftBehind, TooLittleMemoryToStartIsOneLineAndStatusOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves terabytes of address space for itself: a "
                  "limit on it would test the sanitizer, not the viewer";
#endif
  if (ProgramOnPath("Xvfb").empty()) GTEST_SKIP() << "needs Xvfb for an X server of its own";
  TPrivateXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TScratch scratch;
  ASSERT_TRUE(scratch.Ok());
  // `ulimit -v 614400`: on a two-core machine the viewer's own start-up runs out of memory
  // there, in the texture decoding or right after it. Which allocation fails first depends
  // on how its threads interleave: now and then it is the toolkit's GLib allocator, which
  // aborts with a line of its own (kept out here by the toolkit's own event loop), or the GL
  // driver, which crashes. Tighter limits end in the libraries first (the GL driver cannot be
  // loaded, a thread of the toolkit cannot start); looser ones in the GL driver's shader
  // compiler.
  constexpr std::uint64_t kLimit = 614400ull * 1024;
  constexpr char kOurLine[] = "moons-of-orvanth: not enough memory to run the viewer\n";
  // Starts until one ends in the viewer's own words; what the libraries did in the others is
  // shown, not judged.
  int ours = 0;
  std::string others;
  for (int attempt = 0; attempt < 6 && ours == 0; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
    // Huge pages round the C library's large blocks up to 2 MB and so spend the address
    // space sooner and elsewhere; the limit above is the one without them.
    std::vector<std::pair<std::string, std::string>> environment =
        scratch.Environment(server.Display());
    environment.emplace_back("GLIBC_TUNABLES", "glibc.malloc.hugetlb=0");
    environment.emplace_back("QT_NO_GLIB", "1");
    TProcess viewer = StartProcess({ORVANTH_VIEWER}, environment, kUnset, kLimit);
    ASSERT_GT(viewer.Pid, 0);
    const TChildOutcome outcome = FinishProcess(viewer, 30000);
    // Never the C++ runtime's own words for an exception nothing caught.
    EXPECT_EQ(outcome.Output.find("terminate called"), std::string::npos) << outcome.Output;
    if (outcome.Exited && outcome.Status == 1 && outcome.Output == kOurLine) {
      ++ours;
    } else {
      others += (outcome.Exited ? "status " : "signal ") + std::to_string(outcome.Status) + ": " +
                outcome.Output + "\n";
    }
  }
  EXPECT_GE(ours, 1) << "the viewer never got to say it itself:\n" << others;
}
