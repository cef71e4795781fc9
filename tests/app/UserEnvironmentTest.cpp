// The environment the user started the viewer with: recorded before the program changes its
// own, and put back for the programs it starts.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/Environment.h"
#include "app/UrlOpener.h"

namespace apptest {
namespace {

using orvanth::TUserEnvironment;
using TVariable = TUserEnvironment::TVariable;

// Sets or removes process environment variables for one test and puts them back after.
class TEnvironmentChange {
 public:
  // Records the value a name had before the change, with nullopt for an unset variable so that an
  // empty value and an unset one stay distinct, and only then changes it; the destructor replays
  // these records.
  void Set(const char* name, const std::optional<std::string>& value) {
    const char* before = std::getenv(name);
    FSaved.push_back({name, before ? std::optional<std::string>(before) : std::nullopt});
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Walks the records last-first, so a name set twice ends with the value it had before the first
  // Set: PATH set to A and then to B comes back as the original value, not as A.
  ~TEnvironmentChange() {
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
      if (it->Value) {
        ::setenv(it->Name.c_str(), it->Value->c_str(), 1);
      } else {
        ::unsetenv(it->Name.c_str());
      }
    }
  }

 private:
  std::vector<TVariable> FSaved;
};

// Each case builds a fresh environment holding HOME and, if Now has a value, VARIABLE. Restored
// must give VARIABLE the recorded User value, or drop it when the user had none, and must leave
// HOME alone. For example, "removed since" records "xcb" with VARIABLE absent now, and expects
// VARIABLE=xcb back with two keys.
TEST(UserEnvironment, RestoringPutsBackEachRecordedVariableAndLeavesTheRest) {
  const struct {
    const char* Case;
    std::optional<std::string> User, Now;
  } cases[] = {
      {"unset, still unset", std::nullopt, std::nullopt},
      {"unset, set since", std::nullopt, "disabled:"},
      {"changed since", "glibc.malloc.arena_max=4",
       "glibc.malloc.arena_max=4:glibc.malloc.hugetlb=1"},
      {"removed since", "xcb", std::nullopt},
      {"empty, set since", "", "wayland"},
      {"unchanged", "unix:path=/run/bus", "unix:path=/run/bus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    QProcessEnvironment now;
    now.insert("HOME", "/home/someone");
    if (c.Now) now.insert("VARIABLE", QString::fromStdString(*c.Now));
    const QProcessEnvironment restored =
        TUserEnvironment({TVariable{"VARIABLE", c.User}}).Restored(now);
    EXPECT_EQ(restored.contains("VARIABLE"), c.User.has_value());
    if (c.User) {
      EXPECT_EQ(restored.value("VARIABLE").toStdString(), *c.User);
    }
    EXPECT_EQ(restored.value("HOME"), "/home/someone");
    // HOME is always present and VARIABLE only when the user had it, so "empty, set since" gives
    // two keys, with VARIABLE empty rather than removed.
    EXPECT_EQ(restored.keys().size(), 1 + int(c.User.has_value()));
  }
}

// The three names cover a set, an empty and an unset variable, so Record must keep an empty string
// apart from nullopt.
TEST(UserEnvironment, RecordTakesEachVariableAsTheEnvironmentHasIt) {
  const char* names[] = {"ORVANTH_TEST_SET", "ORVANTH_TEST_EMPTY", "ORVANTH_TEST_UNSET"};
  TEnvironmentChange change;
  change.Set(names[0], "a value");
  change.Set(names[1], "");
  change.Set(names[2], std::nullopt);
  EXPECT_EQ(TUserEnvironment::Record(names),
            TUserEnvironment({{names[0], "a value"}, {names[1], ""}, {names[2], std::nullopt}}));
}

// Carried goes into ORVANTH_USER_TUNABLES. "unset" removes GLIBC_TUNABLES, "set:" empties it, and
// "set:X" puts X back. No record, or a record without one of these forms, leaves GLIBC_TUNABLES as
// it is. In every case the record itself is removed.
TEST(UserEnvironment, TheTunablesTheCommandChangedArePutBackAsTheUserGaveThem) {
  const struct {
    const char* Case;
    std::optional<std::string> Carried, Now, After;
  } cases[] = {
      // Started by the command with huge pages asked for.
      {"unset", "unset", "glibc.malloc.hugetlb=1", std::nullopt},
      {"empty", "set:", "glibc.malloc.hugetlb=1", ""},
      {"the user's own", "set:glibc.malloc.arena_max=4",
       "glibc.malloc.arena_max=4:glibc.malloc.hugetlb=1", "glibc.malloc.arena_max=4"},
      // Started some other way: the tunables stay as they are.
      {"no record", std::nullopt, "glibc.malloc.hugetlb=1", "glibc.malloc.hugetlb=1"},
      {"not the command's record", "glibc.malloc.arena_max=4", "glibc.malloc.hugetlb=1",
       "glibc.malloc.hugetlb=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // Declared inside the loop, so its destructor restores both variables before the next case
    // starts.
    TEnvironmentChange change;
    change.Set("ORVANTH_USER_TUNABLES", c.Carried);
    change.Set("GLIBC_TUNABLES", c.Now);
    orvanth::PutBackUserTunables();
    const char* after = std::getenv("GLIBC_TUNABLES");
    EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt, c.After);
    EXPECT_EQ(std::getenv("ORVANTH_USER_TUNABLES"), nullptr) << "the record stays behind";
  }
}

// The opener writes down its arguments and environment for the test to read.
class UrlOpener : public ::testing::Test {
 protected:
  // PATH holds only the temporary bin folder, so a lookup by name finds only the programs
  // MakeProgram writes. BROWSER is removed so that only the TUserEnvironment passed in can name a
  // browser.
  void SetUp() override {
    ASSERT_TRUE(FFolder.isValid() && QDir(FFolder.path()).mkpath("bin"));
    FChange.Set("PATH", FFolder.filePath("bin").toStdString());
    FChange.Set("BROWSER", std::nullopt);
  }

  // The script writes each argument on its own line and then the whole environment to a ".part"
  // file, then renames it. Because of the rename, the result file appears complete, and
  // WrittenLines never reads half-written output.
  void MakeProgram(const QString& name) {
    QFile program(FFolder.filePath("bin/" + name));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write(QStringLiteral("#!/bin/sh\n"
                                 "printf '%s\\n' \"$@\" > '%1.part'\n"
                                 "/usr/bin/env >> '%1.part'\n"
                                 "/bin/mv '%1.part' '%1'\n")
                      .arg(Written())
                      .toUtf8());
    program.close();
    ASSERT_TRUE(program.setPermissions(program.permissions() | QFile::ExeOwner));
  }

  QString Written() const { return FFolder.filePath("written"); }

  // The lines the program wrote, once it has.
  QStringList WrittenLines() {
    // Waits up to 10 s for the file. A timeout or an unreadable file gives an empty list, which
    // the tests read as the opener never having run. SkipEmptyParts drops the entry after the
    // final newline, and also any empty argument.
    if (!QTest::qWaitFor([this] { return QFile::exists(Written()); }, 10000)) return {};
    QFile file(Written());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }

  QTemporaryDir FFolder;
  TEnvironmentChange FChange;
};

// The record says CHANGED was "the user's" and SET was unset. The opener must see those values,
// and must see KEPT, which the record does not name, as the process has it. lines[0] is the first
// argument, the address.
TEST_F(UrlOpener, TheOpenerGetsTheUsersValuesAndTheRestAsItIs) {
  MakeProgram("xdg-open");
  FChange.Set("ORVANTH_TEST_CHANGED", "by the program");
  FChange.Set("ORVANTH_TEST_SET", "by the program");
  FChange.Set("ORVANTH_TEST_KEPT", "as it was");
  orvanth::OpenUrlAsUser(QUrl("https://www.talvoren.example/"),
                         TUserEnvironment({{"ORVANTH_TEST_CHANGED", "the user's"},
                                           {"ORVANTH_TEST_SET", std::nullopt}}));
  const QStringList lines = WrittenLines();
  ASSERT_FALSE(lines.isEmpty()) << "the opener never ran";
  EXPECT_EQ(lines[0], "https://www.talvoren.example/");
  EXPECT_TRUE(lines.contains("ORVANTH_TEST_CHANGED=the user's")) << lines.join('\n').toStdString();
  // The filter matches any value, including an empty one, so SET must be absent, not merely
  // emptied.
  EXPECT_TRUE(lines.filter("ORVANTH_TEST_SET=").isEmpty());
  EXPECT_TRUE(lines.contains("ORVANTH_TEST_KEPT=as it was"));
}

// No xdg-open is written, so the address can only reach the script through BROWSER from the
// record. Lines after the arguments are the environment dump, so only the first Arguments.size()
// lines are compared. In the ":other" case, the text after the colon must not reach the arguments.
TEST_F(UrlOpener, WithoutTheDesktopsOpenerTheUsersBrowserOpensTheAddress) {
  MakeProgram("browser");
  const struct {
    const char* Browser;
    QStringList Arguments;
  } cases[] = {
      {"browser", {"https://www.talvoren.example/"}},
      {"browser --new-window %s:other", {"--new-window", "https://www.talvoren.example/"}},
      // Quoted as the shell would take them: the quotes are not part of the words.
      {"browser --new-window '%s'", {"--new-window", "https://www.talvoren.example/"}},
      {"browser \"%s\"", {"https://www.talvoren.example/"}},
      {"browser 'two words' \"say \\\"hi\\\"\" it\\'s %s",
       {"two words", "say \"hi\"", "it's", "https://www.talvoren.example/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Browser);
    // Removes the previous case's output, so WrittenLines waits for this run's file.
    QFile::remove(Written());
    orvanth::OpenUrlAsUser(QUrl("https://www.talvoren.example/"),
                           TUserEnvironment({TVariable{"BROWSER", c.Browser}}));
    const QStringList lines = WrittenLines();
    EXPECT_EQ(lines.mid(0, c.Arguments.size()), c.Arguments);
  }
}

// Covers BROWSER unset in the record and BROWSER naming a program absent from PATH. With no
// xdg-open in bin, the call must throw a runtime_error whose text names both the address and
// xdg-open.
TEST_F(UrlOpener, NoProgramToOpenTheAddressIsAFailureThatSaysWhatIsMissing) {
  for (const std::optional<std::string>& browser :
       {std::optional<std::string>(), std::optional<std::string>("not-installed-browser")}) {
    try {
      orvanth::OpenUrlAsUser(QUrl("https://www.talvoren.example/"),
                             TUserEnvironment({TVariable{"BROWSER", browser}}));
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("https://www.talvoren.example/"), std::string::npos) << message;
      EXPECT_NE(message.find("xdg-open"), std::string::npos) << message;
    }
  }
  EXPECT_FALSE(QFile::exists(Written()));
}

}  // namespace
}  // namespace apptest
