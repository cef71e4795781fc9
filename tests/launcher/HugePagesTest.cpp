#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "launcher/HugePages.h"

namespace {

using orvanth::TunablesForViewer;

TEST(HugePages, TheModeIsTheWordTheKernelBrackets) {
  const struct {
    const char* File;
    const char* Mode;
  } cases[] = {
      {"always [madvise] never\n", "madvise"},
      {"[always] madvise never\n", "always"},
      {"always madvise [never]\n", "never"},
      // No such file, or one that names no mode: no huge pages to ask for.
      {"", ""},
      {"always madvise never\n", ""},
      {"always [madvise never\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    EXPECT_EQ(orvanth::HugePageMode(c.File), c.Mode);
  }
}

TEST(HugePages, TheTunableIsAddedToTheUsersOnlyWhenTheKernelGivesThemOnRequest) {
  const struct {
    const char* User;  // null: unset
    const char* Mode;
    const char* Viewer;  // null: the tunables are left as they are
  } cases[] = {
      {nullptr, "madvise", "glibc.malloc.hugetlb=1"},
      {"", "madvise", "glibc.malloc.hugetlb=1"},
      // The user's own tunables are kept, the large blocks' added after them.
      {"glibc.malloc.arena_max=2", "madvise", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
      {"glibc.malloc.arena_max=2:", "madvise", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
      {"glibc.malloc.arena_max=2:glibc.mem.tagging=0", "madvise",
       "glibc.malloc.arena_max=2:glibc.mem.tagging=0:glibc.malloc.hugetlb=1"},
      // The user's own say on the large blocks stands, wherever it is and whatever it says.
      {"glibc.malloc.hugetlb=0", "madvise", nullptr},
      {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2", "madvise", nullptr},
      {"glibc.malloc.hugetlb", "madvise", nullptr},
      // Only the whole name counts.
      {"glibc.malloc.hugetlbx=1", "madvise", "glibc.malloc.hugetlbx=1:glibc.malloc.hugetlb=1"},
      {"my.glibc.malloc.hugetlb=0", "madvise", "my.glibc.malloc.hugetlb=0:glibc.malloc.hugetlb=1"},
      // Every large block gets them anyway, or none can: nothing changes.
      {nullptr, "always", nullptr},
      {"glibc.malloc.arena_max=2", "always", nullptr},
      {nullptr, "never", nullptr},
      {nullptr, "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.User ? c.User : "(unset)") + " in mode " + c.Mode);
    const std::optional<std::string> viewer = TunablesForViewer(c.User, c.Mode);
    if (c.Viewer) {
      EXPECT_EQ(viewer, std::string(c.Viewer));
    } else {
      EXPECT_EQ(viewer, std::nullopt);
    }
  }
}

TEST(HugePages, TheUsersTunablesComeBackFromTheCarrierAsTheyWere) {
  // Empty and unset are told apart, and a value with any character comes back whole.
  const std::optional<std::string> users[] = {std::nullopt, "", "glibc.malloc.arena_max=2",
                                              "set:unset", "a;b%c=d:e=\"f g\"\n"};
  for (const std::optional<std::string>& user : users) {
    SCOPED_TRACE(user ? "\"" + *user + "\"" : "(unset)");
    const std::string carried = orvanth::CarriedTunables(user ? user->c_str() : nullptr);
    EXPECT_EQ(orvanth::UserTunables(carried), std::optional<std::optional<std::string>>(user));
  }
}

TEST(HugePages, ACarrierTheLauncherDidNotWriteGivesNoAnswer) {
  for (const char* carried : {"", "Unset", "unset ", "glibc.malloc.arena_max=2", "set"}) {
    SCOPED_TRACE(carried);
    EXPECT_EQ(orvanth::UserTunables(carried), std::nullopt);
  }
}

}  // namespace
