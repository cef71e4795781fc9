/*
 * Works out the kernel's huge-page mode from its settings text, builds the tunables the viewer
 * starts with, and packs the user's own tunables into a carrier string and unpacks them again.
 * TunablesForViewer adds the large-block item only in "madvise" mode, and only when the user's
 * tunables do not name it. CarriedTunables and UserTunables are inverses.
 */
#include "launcher/HugePages.h"

#include <fstream>
#include <iterator>

namespace orvanth {

namespace {

constexpr std::string_view kLargeBlocks = "glibc.malloc.hugetlb";

// The carrier says "unset", or "set:" and the value as it was.
constexpr std::string_view kUnset = "unset";
constexpr std::string_view kSet = "set:";

bool NamesLargeBlocks(std::string_view tunables) {
  // name=value items separated by colons.
  while (!tunables.empty()) {
    const std::size_t end = tunables.find(':');
    const std::string_view item = tunables.substr(0, end);
    // The name is the text before '='. An item with no '=' is compared whole, so a bare
    // "glibc.malloc.hugetlb" also counts as naming it.
    if (item.substr(0, item.find('=')) == kLargeBlocks) return true;
    // With a trailing colon, "a=1:" leaves an empty view after "a=1" and the loop ends.
    tunables = end == std::string_view::npos ? std::string_view() : tunables.substr(end + 1);
  }
  return false;
}

}  // namespace

std::string HugePageMode(std::string_view enabledFile) {
  const std::size_t open = enabledFile.find('[');
  // Searching from npos yields npos, so a missing '[' is caught on the next line too.
  const std::size_t close = enabledFile.find(']', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return {};
  // "always [madvise] never": open 7, close 15, length 7, giving "madvise".
  return std::string(enabledFile.substr(open + 1, close - open - 1));
}

std::string KernelHugePageMode() {
  std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
  return HugePageMode(
      std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
}

std::optional<std::string> TunablesForViewer(const char* current, std::string_view mode) {
  const std::string_view tunables = current ? current : "";
  if (mode != "madvise" || NamesLargeBlocks(tunables)) return std::nullopt;
  std::string value(tunables);
  // "a=1" becomes "a=1:glibc.malloc.hugetlb=1"; an empty value gets no separator.
  if (!value.empty() && value.back() != ':') value += ':';
  return value + std::string(kLargeBlocks) + "=1";
}

std::string CarriedTunables(const char* user) {
  return user ? std::string(kSet) + user : std::string(kUnset);
}

std::optional<std::optional<std::string>> UserTunables(std::string_view carried) {
  // The prefix keeps an empty value the user set ("set:") apart from no value at all.
  if (carried == kUnset) return std::optional<std::string>();
  if (carried.substr(0, kSet.size()) != kSet) return std::nullopt;
  return std::optional<std::string>(std::string(carried.substr(kSet.size())));
}

}  // namespace orvanth
