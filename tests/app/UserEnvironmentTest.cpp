// The environment the user started the viewer with: recorded before the program changes its
// own, carried across its restart, and put back for the programs it starts.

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
  void Set(const char* name, const std::optional<std::string>& value) {
    const char* before = std::getenv(name);
    FSaved.push_back({name, before ? std::optional<std::string>(before) : std::nullopt});
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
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

TEST(UserEnvironment, ARecordSurvivesBeingCarriedWhateverItsValues) {
  const TUserEnvironment record({{"UNSET", std::nullopt},
                                 {"EMPTY", ""},
                                 {"PLAIN", "glibc.malloc.arena_max=4:glibc.malloc.hugetlb=0"},
                                 {"SEPARATORS", "a;b;;c="},
                                 {"ESCAPES", "100%25 %%"},
                                 {"LINES", "one\ntwo\r\tthree"},
                                 {"WIDE", "Orvanth \xC3\xA9\xE2\x98\x85"}});
  const std::optional<TUserEnvironment> back = TUserEnvironment::Decoded(record.Encoded());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, record) << record.Encoded();
  EXPECT_EQ(record.Encoded().find('\n'), std::string::npos) << "one line";
  EXPECT_EQ(TUserEnvironment::Decoded(""), TUserEnvironment());
}

TEST(UserEnvironment, TextThatIsNoRecordIsRefused) {
  for (const char* text :
       {"NAME=%", "NAME=%4", "NAME=%G1", "NAME=a%zz", "=value", "A=1;;B", ";", "A%B=1"}) {
    EXPECT_FALSE(TUserEnvironment::Decoded(text)) << text;
  }
}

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
    EXPECT_EQ(restored.keys().size(), 1 + int(c.User.has_value()));
  }
}

TEST(UserEnvironment, RecordTakesTheCarriedRecordAndRemovesItsCarrier) {
  const char* names[] = {"ORVANTH_TEST_FIRST", "ORVANTH_TEST_SECOND"};
  const TUserEnvironment now({{names[0], "now"}, {names[1], std::nullopt}});
  const TUserEnvironment carried({{names[0], std::nullopt}, {names[1], "before the restart"}});
  const struct {
    const char* Case;
    std::optional<std::string> Carrier;
    TUserEnvironment Expected;
  } cases[] = {
      {"a first start", std::nullopt, now},
      {"started again", carried.Encoded(), carried},
      {"a carrier that is no record", "NAME=%G1", now},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    TEnvironmentChange change;
    change.Set(names[0], "now");
    change.Set(names[1], std::nullopt);
    change.Set(TUserEnvironment::kCarrier, c.Carrier);
    EXPECT_EQ(TUserEnvironment::Record(names), c.Expected);
    EXPECT_EQ(std::getenv(TUserEnvironment::kCarrier), nullptr);
  }
}

// The opener writes down its arguments and environment for the test to read.
class UrlOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FFolder.isValid() && QDir(FFolder.path()).mkpath("bin"));
    FChange.Set("PATH", FFolder.filePath("bin").toStdString());
    FChange.Set("BROWSER", std::nullopt);
  }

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
    if (!QTest::qWaitFor([this] { return QFile::exists(Written()); }, 10000)) return {};
    QFile file(Written());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }

  QTemporaryDir FFolder;
  TEnvironmentChange FChange;
};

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
  EXPECT_TRUE(lines.filter("ORVANTH_TEST_SET=").isEmpty());
  EXPECT_TRUE(lines.contains("ORVANTH_TEST_KEPT=as it was"));
}

TEST_F(UrlOpener, WithoutTheDesktopsOpenerTheUsersBrowserOpensTheAddress) {
  MakeProgram("browser");
  const struct {
    const char* Browser;
    QStringList Arguments;
  } cases[] = {
      {"browser", {"https://www.talvoren.example/"}},
      {"browser --new-window %s:other", {"--new-window", "https://www.talvoren.example/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Browser);
    QFile::remove(Written());
    orvanth::OpenUrlAsUser(QUrl("https://www.talvoren.example/"),
                           TUserEnvironment({TVariable{"BROWSER", c.Browser}}));
    const QStringList lines = WrittenLines();
    EXPECT_EQ(lines.mid(0, c.Arguments.size()), c.Arguments);
  }
}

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
