// The moons-of-orvanth command: starts the viewer, installed beside it as a private program,
// in this same process with its memory on huge pages when the kernel gives them only on
// request (launcher/HugePages.h says why). Everything else passes through as it is: the
// arguments, the environment, and, since the viewer takes this process over, its signals and
// its exit status.

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "launcher/HugePages.h"

namespace {

// The viewer's program, relative to the folder this one is in.
constexpr const char* kViewerFromHere = ORVANTH_VIEWER_FROM_LAUNCHER;

// The viewer's path beside this program's real place (through any symbolic link to it).
std::string ViewerPath() {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return kViewerFromHere;
  const std::string here(self, std::size_t(length));
  return here.substr(0, here.rfind('/') + 1) + kViewerFromHere;
}

// Asks for huge pages in the viewer's tunables, and tells the viewer what the user had.
void AskForHugePages() {
  // A carrier the user set is not the launcher's word.
  ::unsetenv(orvanth::kUserTunablesCarrier);
  const char* user = std::getenv(orvanth::kTunablesVariable);
  const std::optional<std::string> tunables =
      orvanth::TunablesForViewer(user, orvanth::KernelHugePageMode());
  if (!tunables) return;
  const std::string carried = orvanth::CarriedTunables(user);
  if (::setenv(orvanth::kUserTunablesCarrier, carried.c_str(), 1) != 0) return;
  if (::setenv(orvanth::kTunablesVariable, tunables->c_str(), 1) != 0) {
    ::unsetenv(orvanth::kUserTunablesCarrier);
  }
}

}  // namespace

int main(int, char** argv) {
  AskForHugePages();
  const std::string viewer = ViewerPath();
  ::execv(viewer.c_str(), argv);
  std::fprintf(stderr, "moons-of-orvanth: cannot start the viewer %s: %s\n", viewer.c_str(),
               std::strerror(errno));
  return 1;
}
