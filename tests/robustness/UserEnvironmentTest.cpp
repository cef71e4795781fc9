// The programs the viewer starts get the environment the user started it with. The command
// starts the viewer with its large blocks of memory on huge pages when the kernel gives them
// on request (the C library's tunables extended, and the user's own carried beside them);
// before the toolkit starts, the viewer changes its own environment: it names an address no
// session bus answers when none is given, and points the toolkit at the one usable display.
// The built command runs on an X server of the test's own, with openbox, and a stand-in for
// the desktop's opener of web addresses first on the PATH: it writes down the environment it
// got when the About window's address is clicked.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "Viewer.h"
#include "XWindows.h"

using namespace robustness;

namespace {

using TEnvironment = std::map<std::string, std::string>;

// What the stand-in wrote down: its environment, or nothing when it never ran.
std::optional<TEnvironment> ReadEnvironment(const QString& file) {
  std::ifstream in(file.toStdString());
  if (!in) return std::nullopt;
  TEnvironment environment;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) environment[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return environment;
}

std::string Shown(const std::optional<std::string>& value) {
  return value ? "\"" + *value + "\"" : "unset";
}

}  // namespace

TEST(UserEnvironment, TheAboutLinksOpenerGetsTheEnvironmentTheUserStartedTheViewerWith) {
  const std::string openbox = ProgramOnPath("openbox"), xdotool = ProgramOnPath("xdotool");
  if (ProgramOnPath("Xvfb").empty() || openbox.empty() || xdotool.empty())
    GTEST_SKIP() << "needs Xvfb, openbox and xdotool";
  TPrivateXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  const std::pair<std::string, std::string> display{"DISPLAY", server.Display()};
  TProcess manager = StartProcess({openbox}, {display});
  TXConnection x(server.Display().c_str());
  ASSERT_TRUE(x.Ok());

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid() && QDir(folder.path()).mkpath("bin") &&
              QDir(folder.path()).mkpath("home/Documents") &&
              QDir(folder.path()).mkpath("runtime"));
  QFile::setPermissions(folder.filePath("runtime"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString written = folder.filePath("environment");
  {
    QFile opener(folder.filePath("bin/xdg-open"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write(QStringLiteral("#!/bin/sh\n"
                                "printf 'ARGUMENTS=%s\\n' \"$*\" > '%1.part'\n"
                                "env >> '%1.part'\n"
                                "mv '%1.part' '%1'\n")
                     .arg(written)
                     .toUtf8());
    opener.close();
    ASSERT_TRUE(opener.setPermissions(opener.permissions() | QFile::ExeOwner));
  }
  const char* path = std::getenv("PATH");
  const std::string searched = folder.filePath("bin").toStdString() + ":" + (path ? path : "");
  // openbox takes the screen before the viewer shows, as on a desktop.
  std::this_thread::sleep_for(std::chrono::seconds(1));

  using TGiven = std::optional<std::string>;
  const struct {
    const char* Name;
    TGiven Tunables, Bus, Platform;
  } cases[] = {
      // The viewer sets the bus and the platform for itself.
      {"none given", {}, {}, {}},
      {"all given", "glibc.malloc.arena_max=4", "unix:path=/nonexistent/bus", "xcb"},
      // Tunables the command extends for the viewer, and ones that already say it all.
      {"empty tunables", "", {}, {}},
      {"two tunables", "glibc.malloc.arena_max=4:glibc.malloc.tcache_count=0", {}, {}},
      {"huge pages asked for", "glibc.malloc.hugetlb=1", {}, {}},
      {"huge pages refused", "glibc.malloc.hugetlb=0", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QFile::remove(written);
    std::vector<std::pair<std::string, std::string>> env = {
        display,
        {"PATH", searched},
        {"HOME", folder.filePath("home").toStdString()},
        {"XDG_RUNTIME_DIR", folder.filePath("runtime").toStdString()},
        // In the sanitizer build the leak check at exit sees only the GL driver's one-time
        // allocation, unloaded by then: this test is about the opener.
        {"ASAN_OPTIONS", "detect_leaks=0"}};
    std::vector<std::string> unset = {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "BROWSER",
                                      "ORVANTH_USER_TUNABLES"};
    const std::pair<const char*, const TGiven*> given[] = {{"GLIBC_TUNABLES", &c.Tunables},
                                                           {"DBUS_SESSION_BUS_ADDRESS", &c.Bus},
                                                           {"QT_QPA_PLATFORM", &c.Platform}};
    for (const auto& [name, value] : given) {
      if (*value) {
        env.emplace_back(name, **value);
      } else {
        unset.emplace_back(name);
      }
    }
    TProcess viewer = StartProcess({ORVANTH_VIEWER}, env, unset);
    ASSERT_GT(viewer.Pid, 0);

    bool shown = false;
    const auto showDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!shown && std::chrono::steady_clock::now() < showDeadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      shown = x.ShownWindowOf(viewer.Pid) != 0;
    }
    std::optional<TEnvironment> seen;
    if (shown) {
      // F1 opens the About window; a click on its address (264, 142, 233 x 25) opens it.
      FinishProcess(StartProcess({xdotool, "key", "F1"}, {display}), 10000);
      FinishProcess(StartProcess({xdotool, "search", "--sync", "--all", "--onlyvisible", "--pid",
                                  std::to_string(viewer.Pid), "--name", "^About$", "mousemove",
                                  "--window", "%1", "300", "154", "click", "1"},
                                 {display}),
                    20000);
      const auto openDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!(seen = ReadEnvironment(written)) && std::chrono::steady_clock::now() < openDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(viewer.Pid, SIGTERM);
    const TChildOutcome outcome = FinishProcess(viewer, 30000);

    ASSERT_TRUE(shown) << "the window never showed; output:\n" << outcome.Output;
    ASSERT_TRUE(seen) << "the opener never ran; output:\n" << outcome.Output;
    EXPECT_EQ((*seen)["ARGUMENTS"], "https://www.talvoren.example/");
    for (const auto& [name, value] : given) {
      const auto found = seen->find(name);
      const TGiven got = found == seen->end() ? TGiven() : TGiven(found->second);
      EXPECT_EQ(got, *value) << name << ": the opener saw " << Shown(got) << ", the user gave "
                             << Shown(*value);
    }
    EXPECT_EQ((*seen)["HOME"], folder.filePath("home").toStdString()) << "the rest as it was";
    EXPECT_EQ(seen->count("ORVANTH_USER_TUNABLES"), 0u)
        << "the command's word to the viewer reached the opener";
    EXPECT_TRUE(outcome.Exited && outcome.Status == 0) << outcome.Output;
  }
  ::kill(manager.Pid, SIGTERM);
  FinishProcess(manager, 10000);
}
