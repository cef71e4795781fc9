// The viewer as a user sees it, watched from outside its process on the X screen:
//  - first light: from the moment the program is started (fork and exec) to the first lit
//    frame of the scene on the screen, in a window covering the whole screen; median of a
//    few starts, against decoding the six full texture images one after the other on one
//    thread in this same run, and against the same for a bare full-screen GL window (the
//    floor a program reaches here); with a baseline program given, its first light too,
//    started in turn with the viewer's;
//  - the opening glide: in its first 3 s after first light, the longest interval between two
//    frames that reach the screen (the largest over the starts), for the viewer and the
//    baseline;
//  - frames: with auto-rotate on, the frames per second that reach the screen and the
//    viewer's CPU time per shown frame, at the opening view and at Io's view (key 2), with
//    frames limited to what changed against full frames (ORVANTH_FRAMES=full);
//  - a drag: with auto-rotate off, a steady orbit drag over the sky (the pointer moved every
//    16 ms for a few seconds, as a hand does), the frames per second that reach the screen
//    while it lasts, the time from the last move to the screen showing it and to the still
//    picture after it, as the viewer draws moving frames against every frame still
//    (ORVANTH_MOTION_QUALITY=full), median of three drags each; then the screen must be what
//    a fresh whole frame shows;
//  - the menu: with auto-rotate off (a still view), the view's context menu opened with a
//    right click and closed with Escape six times, with each presentation
//    (ORVANTH_PRESENTATION=compose, then copy): the viewer's CPU seconds per open and close,
//    and the time from the Escape to the screen showing again, pixel for pixel, what the
//    menu's rectangle showed before it opened; medians of the six.
// Shown frames are counted from the screen's damage: whatever the viewer's window puts on
// the screen marks the root window damaged; the puts of one frame come within a few
// milliseconds, frames are at least a refresh period apart. CPU time is the viewer's user
// and system time from /proc over the same interval.
//
// The kernel's huge-page mode is printed with the figures: start-up depends on it.
//
// Usage: bench_screen <viewer program> <bare window program> [first-light rounds]
//                     [seconds per frame figure, 0: first light only]
//                     [baseline program, "drags": the drags alone, or "menu": the menu
//                     alone]

#include <QCoreApplication>
#include <QImage>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "assets/Assets.h"
#include "bench/BenchUtil.h"
#include "runtime3d/material/ImageDecoding.h"
#include "scene/SceneDefinition.h"

extern char** environ;

namespace {

// Drags of each kind: moving frames as the viewer draws them, and every frame still.
constexpr int kDragRounds = 3;
constexpr char kStillOnly[] = "ORVANTH_MOTION_QUALITY=full";

// Puts closer together than this belong to one frame.
constexpr std::int64_t kFrameGapNs = 4'000'000;

class TScreenWatch {
 public:
  TScreenWatch() {
    FConnection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(FConnection)) return;
    FScreen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(FConnection, &xcb_damage_id);
    if (!damage || !damage->present) return;
    FDamageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
    free(xcb_damage_query_version_reply(FConnection, xcb_damage_query_version(FConnection, 1, 1),
                                        nullptr));
    FDamage = xcb_generate_id(FConnection);
    xcb_damage_create(FConnection, FDamage, FScreen->root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    FPidAtom = Atom("_NET_WM_PID");
    xcb_flush(FConnection);
    FReady = true;
  }
  ~TScreenWatch() {
    if (FReady) xcb_damage_destroy(FConnection, FDamage);
    xcb_disconnect(FConnection);
  }

  bool Ready() const { return FReady; }
  int Width() const { return FScreen->width_in_pixels; }
  int Height() const { return FScreen->height_in_pixels; }

  // Waits until `deadline` (monotonic ns), calling `onDamage` with the time of each damage
  // report as it arrives; stops early when it returns true.
  void Watch(std::int64_t deadline, const std::function<bool(std::int64_t)>& onDamage) {
    const int fd = xcb_get_file_descriptor(FConnection);
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(FConnection)) {
        const bool damaged = (event->response_type & 0x7f) == FDamageEvent;
        free(event);
        if (!damaged) continue;
        const std::int64_t now = bench::MonotonicNs();
        // Reported again at the next put.
        xcb_damage_subtract(FConnection, FDamage, XCB_NONE, XCB_NONE);
        xcb_flush(FConnection);
        if (onDamage(now)) return;
      }
      const std::int64_t left = deadline - bench::MonotonicNs();
      if (left <= 0 || xcb_connection_has_error(FConnection)) return;
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, int(std::min<std::int64_t>(left / 1'000'000 + 1, 100)));
    }
  }

  // Synthetic pointer input, as a hand's: a move to (x, y), or a press or release of button
  // there.
  void Pointer(std::uint8_t type, int x, int y, std::uint8_t button = 1) {
    xcb_test_fake_input(FConnection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, FScreen->root,
                        std::int16_t(x), std::int16_t(y), 0);
    if (type != XCB_MOTION_NOTIFY) {
      xcb_test_fake_input(FConnection, type, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    xcb_flush(FConnection);
  }

  // The whole screen's pixels (4 bytes each: blue, green, red, unused); empty when it
  // cannot be read.
  std::vector<std::uint8_t> Picture() { return Region(0, 0, Width(), Height()); }

  // The pixels of a rectangle of the screen, as Picture's.
  std::vector<std::uint8_t> Region(int x, int y, int width, int height) {
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        FConnection,
        xcb_get_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, FScreen->root, std::int16_t(x),
                      std::int16_t(y), std::uint16_t(width), std::uint16_t(height), ~0u),
        nullptr);
    std::vector<std::uint8_t> pixels;
    if (image) {
      const std::uint8_t* data = xcb_get_image_data(image);
      pixels.assign(data, data + xcb_get_image_data_length(image));
    }
    free(image);
    return pixels;
  }

  // A press and release of the key that types `keysym`, as a hand's; false when no key of
  // the keyboard types it.
  bool Key(xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(FConnection);
    const int first = setup->min_keycode, count = setup->max_keycode - first + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        FConnection,
        xcb_get_keyboard_mapping(FConnection, xcb_keycode_t(first), std::uint8_t(count)), nullptr);
    if (!mapping) return false;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
    const int perKey = mapping->keysyms_per_keycode;
    int keycode = 0;
    for (int i = 0; i < count * perKey && !keycode; ++i) {
      if (syms[i] == keysym) keycode = first + i / perKey;
    }
    free(mapping);
    if (!keycode) return false;
    for (const std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
      xcb_test_fake_input(FConnection, type, std::uint8_t(keycode), XCB_CURRENT_TIME, XCB_NONE, 0,
                          0, 0);
    }
    xcb_flush(FConnection);
    return true;
  }

  // Whether a window of process `pid` covers the whole screen.
  bool CoversScreen(pid_t pid) { return FindCovering(FScreen->root, pid); }

  // Whether the screen shows a lit scene: along the middle row, the planet's disc lit in the
  // middle third and the sky dark at both ends (a blank or grey window is neither).
  bool SceneLit() {
    const int w = Width();
    xcb_get_image_reply_t* image =
        xcb_get_image_reply(FConnection,
                            xcb_get_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, FScreen->root, 0,
                                          std::int16_t(Height() / 2), std::uint16_t(w), 1, ~0u),
                            nullptr);
    if (!image) return false;
    const int length = xcb_get_image_data_length(image);
    const std::uint8_t* data = xcb_get_image_data(image);
    bool lit = false;
    if (length >= 4 * w) {
      auto luminance = [data](int x) {
        const std::uint8_t* p = data + 4 * x;  // blue, green, red, unused
        return (2 * p[2] + 5 * p[1] + p[0]) / 8;
      };
      int litMiddle = 0, darkEnds = 0;
      for (int x = w / 3; x < 2 * w / 3; ++x) litMiddle += luminance(x) > 40;
      for (int x = 0; x < 100; ++x) darkEnds += (luminance(x) < 40) + (luminance(w - 1 - x) < 40);
      lit = litMiddle >= 100 && darkEnds >= 180;
    }
    free(image);
    return lit;
  }

 private:
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        FConnection, xcb_intern_atom(FConnection, 1, std::uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    free(reply);
    return atom;
  }

  bool FindCovering(xcb_window_t window, pid_t pid) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, window), nullptr);
    if (!tree) return false;
    bool found = false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
      found = (OwnedBy(children[i], pid) && Covers(children[i])) || FindCovering(children[i], pid);
    }
    free(tree);
    return found;
  }

  bool OwnedBy(xcb_window_t window, pid_t pid) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        FConnection, xcb_get_property(FConnection, 0, window, FPidAtom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    const bool owned =
        reply && xcb_get_property_value_length(reply) == 4 &&
        *static_cast<const std::uint32_t*>(xcb_get_property_value(reply)) == std::uint32_t(pid);
    free(reply);
    return owned;
  }

  bool Covers(xcb_window_t window) {
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        FConnection, xcb_get_window_attributes(FConnection, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    free(attributes);
    if (!viewable) return false;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, window), nullptr);
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        FConnection, xcb_translate_coordinates(FConnection, window, FScreen->root, 0, 0), nullptr);
    const bool covers = geometry && origin && origin->dst_x <= 0 && origin->dst_y <= 0 &&
                        origin->dst_x + geometry->width >= Width() &&
                        origin->dst_y + geometry->height >= Height();
    free(geometry);
    free(origin);
    return covers;
  }

  xcb_connection_t* FConnection = nullptr;
  xcb_screen_t* FScreen = nullptr;
  xcb_damage_damage_t FDamage = 0;
  std::uint8_t FDamageEvent = 0;
  xcb_atom_t FPidAtom = XCB_NONE;
  bool FReady = false;
};

// Starts the viewer with `extra` ("NAME=value" or empty) added to the environment, its output
// dropped; *started is taken right before the fork.
pid_t StartViewer(const char* program, const std::string& extra, std::int64_t* started) {
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  if (!extra.empty()) env.push_back(const_cast<char*>(extra.c_str()));
  env.push_back(nullptr);
  *started = bench::MonotonicNs();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    char* argv[] = {const_cast<char*>(program), nullptr};
    execve(program, argv, env.data());
    _exit(127);
  }
  return pid;
}

void StopViewer(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(100'000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Waits up to 30 s for the viewer's first lit frame at full-screen size; its time, or -1.
std::int64_t FirstLight(TScreenWatch& screen, pid_t pid) {
  std::int64_t lit = -1;
  screen.Watch(bench::MonotonicNs() + 30'000'000'000, [&](std::int64_t at) {
    if (screen.CoversScreen(pid) && screen.SceneLit()) lit = at;
    return lit >= 0;
  });
  return lit;
}

// The longest interval between two frames that reach the screen in the `seconds` after
// first light at `lit` (the time from the last frame to the end counts too), in ms.
double LongestInterval(TScreenWatch& screen, std::int64_t lit, double seconds) {
  const std::int64_t end = lit + std::int64_t(seconds * 1e9);
  std::int64_t frame = lit, lastPut = lit, longest = 0;
  screen.Watch(end, [&](std::int64_t at) {
    if (at - lastPut > kFrameGapNs && at <= end) {
      longest = std::max(longest, at - frame);
      frame = at;
    }
    lastPut = at;
    return false;
  });
  return std::max(longest, end - frame) / 1e6;
}

// The viewer's user + system CPU seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 1; i <= 13 && rest >> field; ++i) {
    if (i >= 12) ticks += std::atof(field.c_str());
  }
  return ticks / double(sysconf(_SC_CLK_TCK));
}

struct TRate {
  double Fps = 0;
  double CpuMsPerFrame = 0;
};

TRate MeasureFrames(TScreenWatch& screen, pid_t pid, double seconds) {
  int frames = 0;
  std::int64_t last = 0;
  const double cpu = CpuSeconds(pid);
  const std::int64_t start = bench::MonotonicNs();
  screen.Watch(start + std::int64_t(seconds * 1e9), [&](std::int64_t at) {
    if (at - last > kFrameGapNs) ++frames;
    last = at;
    return false;
  });
  const double elapsed = (bench::MonotonicNs() - start) / 1e9;
  const double used = CpuSeconds(pid) - cpu;
  return {frames / elapsed, frames ? 1e3 * used / frames : 0};
}

// Lets the screen settle for `seconds`, damage read and dropped.
void Settle(TScreenWatch& screen, double seconds) {
  screen.Watch(bench::MonotonicNs() + std::int64_t(seconds * 1e9),
               [](std::int64_t) { return false; });
}

// A still frame that follows moving ones comes after a pause of the camera-stop time
// (150 ms) in which nothing is put on the screen; frames of a drag come back to back.
constexpr std::int64_t kStillPauseNs = 100'000'000;

struct TDrag {
  double Fps = 0;  // frames that reached the screen per second of the drag
  // From the last move to the screen's last change after it, the still picture (-1: none
  // came), and to the end of the frame that showed the last move: the last, or the one
  // before a still frame that came after a pause.
  double LastShownMs = -1;
  double MoveShownMs = -1;
  int FramesAfter = 0;    // frames that reached the screen after the last move
  int QuietFrames = 0;    // frames in a second without input: none with auto-rotate off
  double StaleShare = 0;  // of the screen, changed by a fresh whole frame drawn afterwards
};

// Auto-rotate off through the view's context menu (its first item), opened at (x, y).
void AutoRotateOff(TScreenWatch& screen, int x, int y) {
  screen.Pointer(XCB_BUTTON_PRESS, x, y, 3);
  screen.Pointer(XCB_BUTTON_RELEASE, x, y, 3);
  Settle(screen, 0.5);
  if (std::system("xdotool key Down Return") != 0) std::fprintf(stderr, "xdotool failed\n");
  Settle(screen, 1.5);
}

// Auto-rotate off (see AutoRotateOff), then a steady drag over
// the sky left of the planet: a move of 4 pixels every 16 ms for `seconds`. Last, the viewer
// draws a fresh whole frame (F11 twice: out of full screen and back), which must change
// nothing on the screen: the drag's end had reached it.
TDrag MeasureDrag(TScreenWatch& screen, pid_t pid, double seconds) {
  const int x = screen.Width() / 10, y = screen.Height() / 2;
  AutoRotateOff(screen, x, y);
  TDrag drag;
  drag.QuietFrames = int(MeasureFrames(screen, pid, 1).Fps + 0.5);

  constexpr std::int64_t kMoveNs = 16'000'000;
  const int moves = int(seconds * 1e9 / kMoveNs);
  screen.Pointer(XCB_BUTTON_PRESS, x, y);
  Settle(screen, 0.3);
  int frames = 0;
  bool moving = true;
  std::int64_t lastPut = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> framesAfter;  // first and last put
  const auto onDamage = [&](std::int64_t at) {
    const bool newFrame = at - lastPut > kFrameGapNs;
    lastPut = at;
    if (moving) {
      frames += newFrame;
      return false;
    }
    if (newFrame) framesAfter.emplace_back(at, at);
    framesAfter.back().second = at;
    return false;
  };
  const std::int64_t start = bench::MonotonicNs();
  std::int64_t lastMove = start;
  for (int i = 1; i <= moves; ++i) {
    screen.Watch(start + i * kMoveNs, onDamage);
    screen.Pointer(XCB_MOTION_NOTIFY, x + 4 * i, y);
    lastMove = bench::MonotonicNs();
  }
  moving = false;
  lastPut = 0;
  // Every change of the screen after the last move is on its way to showing it.
  screen.Watch(lastMove + 1'000'000'000, onDamage);
  screen.Pointer(XCB_BUTTON_RELEASE, x + 4 * moves, y);
  Settle(screen, 0.5);
  drag.Fps = frames / ((lastMove - start) / 1e9);
  drag.FramesAfter = int(framesAfter.size());
  if (!framesAfter.empty()) {
    const auto& f = framesAfter;
    const std::size_t n = f.size();
    drag.LastShownMs = (f[n - 1].second - lastMove) / 1e6;
    const bool stillAfterPause = n >= 2 && f[n - 1].first - f[n - 2].second > kStillPauseNs;
    drag.MoveShownMs = ((stillAfterPause ? f[n - 2] : f[n - 1]).second - lastMove) / 1e6;
  }

  const std::vector<std::uint8_t> before = screen.Picture();
  for (int i = 0; i < 2; ++i) {
    if (std::system("xdotool key F11") != 0) std::fprintf(stderr, "xdotool failed\n");
    Settle(screen, 2);
  }
  const std::vector<std::uint8_t> after = screen.Picture();
  std::size_t changed = 0;
  for (std::size_t i = 0; i + 3 < std::min(before.size(), after.size()); i += 4) {
    changed += std::memcmp(&before[i], &after[i], 3) != 0;
  }
  drag.StaleShare = before.size() == after.size() && !before.empty()
                        ? double(changed) / double(before.size() / 4)
                        : 1.0;
  return drag;
}

struct TRun {
  TRate Opening, Io;
};

// Starts the viewer with `extra` added to its environment and, once its first lit frame is
// on the screen, runs `measure` with its process id; false when no lit frame came.
bool WithViewer(TScreenWatch& screen, const char* viewer, const std::string& extra,
                const std::function<void(pid_t)>& measure) {
  std::int64_t started = 0;
  const pid_t pid = StartViewer(viewer, extra, &started);
  const bool lit = FirstLight(screen, pid) >= 0;
  if (lit) measure(pid);
  StopViewer(pid);
  return lit;
}

// One run of the viewer: the opening view once the glide is over and the full images are
// in place, then Io's view once the camera has flown there.
bool RunFrames(TScreenWatch& screen, const char* viewer, const std::string& extra, double seconds,
               TRun& run) {
  return WithViewer(screen, viewer, extra, [&](pid_t pid) {
    Settle(screen, 6);
    run.Opening = MeasureFrames(screen, pid, seconds);
    if (std::system("xdotool key 2") != 0) std::fprintf(stderr, "xdotool failed\n");
    Settle(screen, 5);
    run.Io = MeasureFrames(screen, pid, seconds);
  });
}

// A drag at Io's view in a viewer of its own (each drag starts by turning auto-rotate off
// through the menu, so a second drag in the same viewer would turn it on again).
bool RunDrag(TScreenWatch& screen, const char* viewer, const std::string& extra, double seconds,
             TDrag& drag) {
  return WithViewer(screen, viewer, extra, [&](pid_t pid) {
    Settle(screen, 3);
    if (std::system("xdotool key 2") != 0) std::fprintf(stderr, "xdotool failed\n");
    Settle(screen, 5);
    drag = MeasureDrag(screen, pid, seconds);
  });
}

// Each figure's median over the drags; a last move that never showed, or a stale screen, in
// any of them stands for all.
TDrag MedianDrag(const std::vector<TDrag>& drags) {
  const auto median = [&](auto field) {
    std::vector<double> values;
    for (const TDrag& drag : drags) values.push_back(double(drag.*field));
    return bench::Median(values);
  };
  TDrag result;
  result.Fps = median(&TDrag::Fps);
  result.LastShownMs = median(&TDrag::LastShownMs);
  result.MoveShownMs = median(&TDrag::MoveShownMs);
  result.FramesAfter = int(median(&TDrag::FramesAfter) + 0.5);
  result.QuietFrames = int(median(&TDrag::QuietFrames) + 0.5);
  for (const TDrag& drag : drags) {
    if (drag.LastShownMs < 0) result.LastShownMs = result.MoveShownMs = -1;
    result.StaleShare = std::max(result.StaleShare, drag.StaleShare);
  }
  return result;
}

// Opening and closing the view's context menu over a still view, each presentation in a
// viewer of its own.
constexpr int kMenuCycles = 6;
constexpr xcb_keysym_t kEscape = 0xff1b;
// Longer than any wait for the menu's rectangle counts as never.
constexpr std::int64_t kMenuGiveUpNs = 3'000'000'000;

struct TMenu {
  double CpuSeconds = 0;  // the viewer's, per open and close (median)
  double CpuMean = 0;     // the same, the mean: finer than the clock tick
  // From the Escape to the menu's rectangle showing again what it showed before (median);
  // -1 when in some cycle it never did, or the menu never reached the screen.
  double ShownMs = -1;
  double LongestMs = -1;
  std::array<int, 4> Rect{};  // the menu's, in the last cycle that showed it
};

// The smallest rectangle holding every pixel that differs between two whole-screen
// pictures, as x, y, width, height; width 0 when none does.
std::array<int, 4> Difference(const std::vector<std::uint8_t>& a,
                              const std::vector<std::uint8_t>& b, int width) {
  int left = width, top = -1, right = -1, bottom = -1;
  const std::size_t pixels = std::min(a.size(), b.size()) / 4;
  for (std::size_t i = 0; i < pixels; ++i) {
    if (std::memcmp(&a[4 * i], &b[4 * i], 3) == 0) continue;
    const int x = int(i % std::size_t(width)), y = int(i / std::size_t(width));
    left = std::min(left, x);
    right = std::max(right, x);
    if (top < 0) top = y;
    bottom = y;
  }
  if (right < 0) return {0, 0, 0, 0};
  return {left, top, right - left + 1, bottom - top + 1};
}

// Whether a rectangle's pixels equal the same rectangle of a whole-screen picture.
bool SameAs(const std::vector<std::uint8_t>& region, const std::array<int, 4>& rect,
            const std::vector<std::uint8_t>& picture, int width) {
  const auto [x, y, w, h] = rect;
  if (region.size() != std::size_t(4 * w * h)) return false;
  for (int row = 0; row < h; ++row) {
    for (int column = 0; column < w; ++column) {
      const std::size_t at =
          4 * (std::size_t(y + row) * std::size_t(width) + std::size_t(x + column));
      if (std::memcmp(&region[4 * (std::size_t(row) * w + column)], &picture[at], 3) != 0) {
        return false;
      }
    }
  }
  return true;
}

// Auto-rotate off, then kMenuCycles times: the context menu opened with a right click over
// the view, left a second to reach the screen, closed with Escape; the menu's rectangle is
// what changed on the screen when it opened, read back at each damage until it shows what it
// did before. Each cycle's CPU time runs from the click to 1.5 s after the Escape, so that a
// frame drawn late counts.
TMenu MeasureMenu(TScreenWatch& screen, pid_t pid) {
  AutoRotateOff(screen, screen.Width() / 10, screen.Height() / 2);
  const int x = screen.Width() / 3, y = screen.Height() / 3;
  screen.Pointer(XCB_MOTION_NOTIFY, x, y);
  Settle(screen, 1);
  TMenu menu;
  std::vector<double> cpu, shown;
  bool allShown = true;
  for (int cycle = 0; cycle < kMenuCycles; ++cycle) {
    const std::vector<std::uint8_t> before = screen.Picture();
    const double cpuStart = CpuSeconds(pid);
    screen.Pointer(XCB_BUTTON_PRESS, x, y, 3);
    screen.Pointer(XCB_BUTTON_RELEASE, x, y, 3);
    Settle(screen, 1);
    const std::array<int, 4> rect = Difference(before, screen.Picture(), screen.Width());
    if (rect[2] > 0) menu.Rect = rect;
    const std::int64_t escape = bench::MonotonicNs();
    if (!screen.Key(kEscape)) std::fprintf(stderr, "no key types Escape\n");
    std::int64_t back = -1;
    if (rect[2] > 0) {
      const auto isBack = [&] {
        return SameAs(screen.Region(rect[0], rect[1], rect[2], rect[3]), rect, before,
                      screen.Width());
      };
      screen.Watch(escape + kMenuGiveUpNs, [&](std::int64_t at) {
        if (isBack()) back = at;
        return back >= 0;
      });
    }
    Settle(screen, std::max(0.0, 1.5 - (bench::MonotonicNs() - escape) / 1e9));
    cpu.push_back(CpuSeconds(pid) - cpuStart);
    if (back < 0) allShown = false;
    shown.push_back((back - escape) / 1e6);
  }
  menu.CpuSeconds = bench::Median(cpu);
  for (const double seconds : cpu) menu.CpuMean += seconds / double(cpu.size());
  if (allShown) {
    menu.ShownMs = bench::Median(shown);
    menu.LongestMs = *std::max_element(shown.begin(), shown.end());
  }
  return menu;
}

bool RunMenu(TScreenWatch& screen, const char* viewer, const std::string& extra, TMenu& menu) {
  return WithViewer(screen, viewer, extra, [&](pid_t pid) {
    // The opening glide over and the full images in place.
    Settle(screen, 6);
    menu = MeasureMenu(screen, pid);
  });
}

// The menu figures for each presentation; whether they all meet their goals.
bool MenuFigures(TScreenWatch& screen, const char* viewer) {
  bool pass = true;
  for (const char* presentation : {"compose", "copy"}) {
    TMenu menu;
    if (!RunMenu(screen, viewer, std::string("ORVANTH_PRESENTATION=") + presentation, menu)) {
      std::printf("menu         the viewer showed no lit frame  FAIL\n");
      return false;
    }
    std::printf("menu: %s, median of %d; %s\n", presentation, kMenuCycles,
                bench::MachineState().c_str());
    const std::string name = std::string("menu-") + presentation;
    std::printf(
        "%-12s %s: %.3f CPU s per open and close (mean %.3f); the menu's rectangle %dx%d at "
        "%d,%d\n",
        (name + "-cpu").c_str(), presentation, menu.CpuSeconds, menu.CpuMean, menu.Rect[2],
        menu.Rect[3], menu.Rect[0], menu.Rect[1]);
    // CPU time comes in clock ticks: a median of none is a cycle that cost less than one.
    if (menu.CpuSeconds > 0) {
      pass &= bench::PrintFigure(name + "-cpu", 1e3 * menu.CpuSeconds, 60, 1.0, "ms", "the goal");
    } else {
      std::printf(
          "%-12s under one clock tick (%.0f ms) per open and close; target <= 60 ms  PASS\n",
          (name + "-cpu").c_str(), 1e3 / double(sysconf(_SC_CLK_TCK)));
    }
    if (menu.ShownMs < 0) {
      std::printf("%-12s the menu's rectangle never showed the view again  FAIL\n",
                  (name + "-back").c_str());
      pass = false;
    } else {
      pass &= bench::PrintFigure(name + "-back", menu.ShownMs, 100, 1.0, "ms", "the goal");
      std::printf("%-12s %s: the longest %.0f ms\n", (name + "-back").c_str(), presentation,
                  menu.LongestMs);
    }
  }
  return pass;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s <viewer program> <bare window program> [rounds] [seconds] [baseline, "
                 "drags or menu]\n",
                 argv[0]);
    return 2;
  }
  const char* viewer = argv[1];
  const char* bare = argv[2];
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  const double seconds = argc > 4 ? std::atof(argv[4]) : 8;
  const bool dragsOnly = argc > 5 && std::strcmp(argv[5], "drags") == 0;
  const bool menuOnly = argc > 5 && std::strcmp(argv[5], "menu") == 0;
  TScreenWatch screen;
  if (!screen.Ready()) {
    std::fprintf(stderr, "no X display with the damage extension\n");
    return 2;
  }

  if (menuOnly) return MenuFigures(screen, viewer) ? 0 : 3;

  const char* baseline = argc > 5 && !dragsOnly ? argv[5] : nullptr;
  // The opening glide's first seconds, watched after first light.
  constexpr double kGlideSeconds = 3;

  struct TStarts {
    const char* Program;
    bool Glides;
    std::vector<double> Light, Glide;
  };
  std::vector<TStarts> programs = {{viewer, true, {}, {}}, {bare, false, {}, {}}};
  if (baseline) programs.push_back({baseline, true, {}, {}});
  std::vector<double> serial;
  for (int round = 0; round < rounds && !dragsOnly; ++round) {
    for (TStarts& starts : programs) {
      std::int64_t started = 0;
      const pid_t pid = StartViewer(starts.Program, {}, &started);
      const std::int64_t lit = FirstLight(screen, pid);
      if (lit > 0) {
        starts.Light.push_back((lit - started) / 1e6);
        if (starts.Glides) starts.Glide.push_back(LongestInterval(screen, lit, kGlideSeconds));
      }
      StopViewer(pid);
    }

    const std::int64_t decodeStart = bench::MonotonicNs();
    for (const orvanth::TMaterialDefinition& d : orvanth::kMaterials) {
      rt3d::DecodeImageWithQt(orvanth::assets::Png(d.Texture));
    }
    serial.push_back((bench::MonotonicNs() - decodeStart) / 1e6);
  }
  const std::vector<double>&light = programs[0].Light, &floor = programs[1].Light;
  std::printf("screen: %dx%d, %d rounds; %s\n", screen.Width(), screen.Height(), rounds,
              bench::MachineState().c_str());
  bool pass = true;
  if (!dragsOnly) {
    pass = bench::PrintFigure("first-light", bench::Median(light), bench::Median(serial), 0.6, "ms",
                              "serial decode");
    std::printf(
        "%-12s a bare full-screen GL window: %.0f ms (%.3f x the serial decode); the "
        "viewer takes %.0f ms more\n",
        "first-floor", bench::Median(floor),
        bench::Median(floor) / std::max(1e-9, bench::Median(serial)),
        bench::Median(light) - bench::Median(floor));
    const auto range = [](const std::vector<double>& values) {
      if (values.empty()) return std::string("no lit frame");
      char text[64];
      std::snprintf(text, sizeof text, "%.0f-%.0f ms over %zu starts",
                    *std::min_element(values.begin(), values.end()),
                    *std::max_element(values.begin(), values.end()), values.size());
      return std::string(text);
    };
    std::printf("%-12s viewer %s\n", "light-range", range(light).c_str());
    if (baseline) {
      const std::vector<double>& base = programs[2].Light;
      std::printf("%-12s baseline %s: %s\n", "light-range", baseline, range(base).c_str());
      pass &= bench::PrintFigure("first-base", bench::Median(light), bench::Median(base), 0.95,
                                 "ms", "baseline");
    }
    // Every start's glide keeps its pace: the longest interval of any of them is the figure.
    const auto longest = [](const std::vector<double>& values) {
      return values.empty() ? 1e9 : *std::max_element(values.begin(), values.end());
    };
    std::printf("%-12s viewer: %s (median %.0f ms)%s\n", "glide-range",
                range(programs[0].Glide).c_str(), bench::Median(programs[0].Glide),
                baseline ? "" : "; target <= 120 ms");
    if (baseline) {
      std::printf("%-12s baseline: %s (median %.0f ms)\n", "glide-range",
                  range(programs[2].Glide).c_str(), bench::Median(programs[2].Glide));
    }
    pass &= bench::PrintFigure("glide-gap", longest(programs[0].Glide), 120, 1.0, "ms",
                               "the longest allowed");
  }

  // Seconds 0: first light only.
  if (seconds <= 0) return pass ? 0 : 3;
  if (!dragsOnly) {
    TRun limited, full;
    if (!RunFrames(screen, viewer, {}, seconds, limited) ||
        !RunFrames(screen, viewer, "ORVANTH_FRAMES=full", seconds, full)) {
      std::printf("frames       the viewer showed no lit frame  FAIL\n");
      return 3;
    }
    std::printf("frames: %.0f s each; %s\n", seconds, bench::MachineState().c_str());
    pass &= bench::PrintFigureAtLeast("opening-fps", limited.Opening.Fps, full.Opening.Fps, 2.0,
                                      "fps", "full frames");
    pass &= bench::PrintFigure("opening-cpu", limited.Opening.CpuMsPerFrame,
                               full.Opening.CpuMsPerFrame, 0.6, "ms/frame", "full frames");
    pass &=
        bench::PrintFigureAtLeast("io-fps", limited.Io.Fps, full.Io.Fps, 1.0, "fps", "full frames");
    std::printf("%-12s io: %.1f ms of CPU per frame limited, %.1f full\n", "io-cpu",
                limited.Io.CpuMsPerFrame, full.Io.CpuMsPerFrame);
  }

  // Drags vary more than steady frames: three of each kind, taking turns and each kind first
  // in turn.
  std::vector<TDrag> movingDrags, stillDrags;
  const double dragSeconds = std::min(seconds, 3.0);
  for (int round = 0; round < kDragRounds; ++round) {
    TDrag moving, still;
    const bool ok = round % 2 == 0 ? RunDrag(screen, viewer, {}, dragSeconds, moving) &&
                                         RunDrag(screen, viewer, kStillOnly, dragSeconds, still)
                                   : RunDrag(screen, viewer, kStillOnly, dragSeconds, still) &&
                                         RunDrag(screen, viewer, {}, dragSeconds, moving);
    if (!ok) {
      std::printf("drag         the viewer showed no lit frame  FAIL\n");
      return 3;
    }
    movingDrags.push_back(moving);
    stillDrags.push_back(still);
  }
  const TDrag moving = MedianDrag(movingDrags), still = MedianDrag(stillDrags);
  std::printf("drags: median of %zu each; %s\n", movingDrags.size(), bench::MachineState().c_str());
  for (const auto& [name, drag] : {std::pair{"default", &moving}, std::pair{"all still", &still}}) {
    std::printf(
        "%-12s %s: %.1f fps; the last move shown %.0f ms after it, the last change %.0f ms after "
        "it, %d frames after it; %.2f %% of the screen stale; %d frames a second still\n",
        "drag", name, drag->Fps, drag->MoveShownMs, drag->LastShownMs, drag->FramesAfter,
        100 * drag->StaleShare, drag->QuietFrames);
  }
  pass &=
      bench::PrintFigureAtLeast("drag-fps", moving.Fps, still.Fps, 2.3, "fps", "every frame still");
  if (moving.LastShownMs < 0) {
    std::printf("%-12s the last move never reached the screen  FAIL\n", "drag-last");
    pass = false;
  } else {
    pass &= bench::PrintFigure("drag-last", moving.MoveShownMs, 100, 1.0, "ms", "the goal");
    pass &= bench::PrintFigure("drag-still", moving.LastShownMs, 400, 1.0, "ms", "the goal");
  }
  const bool caughtUp = moving.StaleShare < 0.001 && still.StaleShare < 0.001;
  std::printf(
      "%-12s %.2f %% of the screen changed by a fresh whole frame after the drag (default), "
      "%.2f %% (all still); target 0  %s\n",
      "drag-stale", 100 * moving.StaleShare, 100 * still.StaleShare, caughtUp ? "PASS" : "FAIL");
  pass &= caughtUp;
  if (!dragsOnly) pass &= MenuFigures(screen, viewer);
  return pass ? 0 : 3;
}
