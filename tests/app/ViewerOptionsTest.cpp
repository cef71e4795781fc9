// What the viewer gives the runtime: the view's options read from the environment, and the
// reporter through which the runtime tells the user (standard error, the error box).

#include <QByteArray>
#include <QCoreApplication>
#include <QTemporaryFile>

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/ViewerOptions.h"
#include "runtime3d/core/Exceptions.h"
#include "tests/app/MainWindowFixture.h"

namespace apptest {

namespace {

// What `write` puts on standard error.
std::string StandardErrorOf(const std::function<void()>& write) {
  // Swaps descriptor 2 itself, so anything written to standard error is caught, not just what goes
  // through Qt. The flush before the swap keeps earlier buffered text out of the file. The flush
  // after write() puts its text in the file before the old descriptor returns. If no temporary
  // file opens, the placeholder text makes the comparison fail visibly.
  QTemporaryFile file;
  if (!file.open()) return "(no temporary file)";
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  dup2(file.handle(), STDERR_FILENO);
  write();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  // The duplicated descriptor shares the file's offset, which now sits at the end, so reading
  // starts again from zero.
  file.seek(0);
  return file.readAll().toStdString();
}

// Sets environment variables for one test and puts them back as they were.
class TEnvironment {
 public:
  // Works through Qt's environment calls, with nullptr meaning unset. Only the name pointer is
  // kept, so the name must outlive this object; string literals do.
  void Set(const char* name, const char* value) {
    FSaved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                  ? std::optional<QByteArray>(qgetenv(name))
                                  : std::nullopt);
    if (value) {
      qputenv(name, value);
    } else {
      qunsetenv(name);
    }
  }
  ~TEnvironment() {
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
      if (it->second) {
        qputenv(it->first, *it->second);
      } else {
        qunsetenv(it->first);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<QByteArray>>> FSaved;
};

}  // namespace

TEST(UserReporter, ANoticeIsOneLineOnStandardError) {
  TUserReporter reporter;
  EXPECT_EQ(StandardErrorOf([&] { reporter.Notice("presenting by copy."); }),
            "presenting by copy.\n");
}

// Failure must not reach the error box while still inside the catch that met the exception. The
// message arrives once events are processed, with a full stop added. ErrorMessages is where main
// records what the error box would show.
TEST(UserReporter, AFailureIsShownByTheErrorHandlerOnTheNextTurn) {
  ErrorMessages().clear();
  TUserReporter reporter;
  try {
    throw rt3d::Exception("Cannot compile shader 'x.fps': bad token");
  } catch (...) {
    reporter.Failure(std::current_exception());
  }
  EXPECT_TRUE(ErrorMessages().empty()) << "not inside what met it";
  QCoreApplication::processEvents();
  EXPECT_EQ(ErrorMessages(), std::vector<QString>{"Cannot compile shader 'x.fps': bad token."});
}

// Unset or blank ORVANTH_FRAMES keeps frames limited without a word, and "full" turns limiting
// off. Any other value is reported. An unknown presentation is reported, and the renderer's name
// then decides, here as Compose. Motion "full", even padded and capitalised, stops lowering, while
// an empty value keeps the default silently. Reported values are cut when long, with their length,
// and line breaks become "?".
TEST(ViewerOptions, TheEnvironmentChoosesAndAnUnknownValueIsSaidOnStandardError) {
  struct TCase {
    const char* Frames;
    const char* Presentation;
    bool Limits;
    rt3d::TPresentation Expected;
    const char* Said;
    const char* Motion = nullptr;
    bool LowersMotion = true;
  };
  constexpr auto kCopy = rt3d::TPresentation::Copy;
  constexpr auto kCompose = rt3d::TPresentation::Compose;
  const std::string kLongValue(5000, 'x');
  const TCase cases[] = {
      {nullptr, nullptr, true, kCompose, ""},
      {"full", "copy", false, kCopy, ""},
      {nullptr, "compose", true, kCompose, ""},
      {nullptr, "gpu", true, kCompose,
       "ORVANTH_PRESENTATION=gpu is neither copy nor compose; choosing by the renderer.\n"},
      {nullptr, "copy", true, kCopy, "", "full", false},
      {nullptr, "copy", true, kCopy, "", " Full ", false},
      {nullptr, "copy", true, kCopy, "", "", true},
      {nullptr, "copy", true, kCopy,
       "ORVANTH_MOTION_QUALITY=fast is not full; moving frames draw fewer samples where the "
       "device cannot keep up.\n",
       "fast", true},
      {"whole", "copy", true, kCopy,
       "ORVANTH_FRAMES=whole is not full; drawing only what changes.\n"},
      {" ", nullptr, true, kCompose, ""},
      // A long value is cut, and one with line breaks stays one line.
      {nullptr, kLongValue.c_str(), true, kCompose,
       "ORVANTH_PRESENTATION=xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx... (5000 characters) is "
       "neither copy nor compose; choosing by the renderer.\n"},
      {"a\nb", nullptr, true, kCompose,
       "ORVANTH_FRAMES=a?b is not full; drawing only what changes.\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Frames ? c.Frames : "-") + " " +
                 (c.Presentation ? c.Presentation : "-") + " " + (c.Motion ? c.Motion : "-"));
    TEnvironment environment;
    environment.Set("ORVANTH_FRAMES", c.Frames);
    environment.Set("ORVANTH_PRESENTATION", c.Presentation);
    environment.Set("ORVANTH_MOTION_QUALITY", c.Motion);
    TUserReporter reporter;
    rt3d::TViewOptions options;
    // Only text said during the parsing is captured; options are checked afterwards.
    const std::string said = StandardErrorOf([&] {
      options =
          ViewOptionsFromEnvironment([] { return QStringLiteral("AMD Radeon RX 6600"); }, reporter);
    });
    EXPECT_EQ(said, c.Said);
    EXPECT_EQ(options.LimitFrames, c.Limits);
    EXPECT_EQ(options.LowerMotionQuality, c.LowersMotion);
    EXPECT_EQ(options.Presentation, c.Expected);
    // An unset variable turns into an empty string here, so ForcedPresentation must agree with
    // NamedPresentation of that empty text too.
    EXPECT_EQ(ForcedPresentation(), rt3d::NamedPresentation(QString::fromUtf8(c.Presentation)));
  }
}

}  // namespace apptest
