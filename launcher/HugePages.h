#pragma once
// The C library's large blocks of memory on transparent huge pages, asked for as the viewer
// starts.
//
// On the software renderer the first frames fill some 200 MB at once (the renderer's copies
// of the sky and planet images, the full-screen view's colour and depth, the decoded images).
// With the kernel's 4 KB pages each of those blocks costs tens of thousands of page faults, a
// large part of the time to the first picture. When the kernel gives huge pages only to
// memory that asks for them, the C library asks for its large blocks when its tunables say so,
// and it reads them only as a program starts: so the launcher starts the viewer with the
// tunable added, and the viewer puts the user's own value back before it starts anything.
//
// Plain C++ with no toolkit, so that the launcher that uses it stays small and quick.

#include <optional>
#include <string>
#include <string_view>

namespace orvanth {

// The tunables' variable, and the one that carries its value as the user gave it from the
// launcher to the viewer (which removes it).
inline constexpr const char* kTunablesVariable = "GLIBC_TUNABLES";
inline constexpr const char* kUserTunablesCarrier = "ORVANTH_USER_TUNABLES";

// The kernel's huge-page mode as its settings file says it ("always [madvise] never": the
// word in brackets); empty when it says none (no such file: no huge pages).
std::string HugePageMode(std::string_view enabledFile);
// The running kernel's mode, from its settings file.
std::string KernelHugePageMode();

// The tunables (`current`, null when unset) the viewer is started with in huge-page mode
// `mode`: the large blocks on huge pages added after what the user set, when the kernel gives
// them only on request and the tunables do not already say whether to (the user's choice
// stands). None when nothing changes: in "always" mode every large block gets them anyway,
// in "never" mode or without huge pages none does.
std::optional<std::string> TunablesForViewer(const char* current, std::string_view mode);

// The carrier's value for the user's tunables (null: unset), and back: the user's tunables
// (none inside: unset), or no answer at all for a value the launcher does not write.
std::string CarriedTunables(const char* user);
std::optional<std::optional<std::string>> UserTunables(std::string_view carried);

}  // namespace orvanth
