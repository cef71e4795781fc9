/*
 * Reads clocks, /proc files and the kernel's huge-page mode for the benchmarks, and prints each
 * figure as a ratio with a verdict. PrintFigure and PrintFigureAtLeast differ only in the
 * direction of the comparison. Both go through one printer, which flushes stdout so that each line
 * appears as soon as it is made.
 */
#include "bench/BenchUtil.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "launcher/HugePages.h"

namespace bench {

std::int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The seconds are widened to 64 bits before they are scaled, so the product does not overflow a
  // 32-bit time_t.
  return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

std::int64_t PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The line reads like "VmHWM:   5120 kB": atoll skips the spaces after the six-character
    // prefix and stops at " kB", giving 5120 KiB and so 5242880 bytes. When the file is missing or
    // has no such line, the result is -1.
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
  }
  return -1;
}

double Median(std::vector<double> values) {
  // An empty list gives 0. The vector is taken by value, so sorting it leaves the caller's copy as
  // it was.
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // An even count averages the two middle values: {1, 3, 5, 7} gives (3 + 5) / 2 = 4.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string MachineState() {
  std::ifstream file("/proc/loadavg");
  std::string a, b, c;
  // These are the first three fields, the 1, 5 and 15 minute load averages; they stay empty when
  // the file cannot be read.
  file >> a >> b >> c;
  const char* lp = std::getenv("LP_NUM_THREADS");
  std::ostringstream out;
  const std::string mode = orvanth::KernelHugePageMode();
  out << "load " << a << " " << b << " " << c << ", " << std::thread::hardware_concurrency()
      << " cores, LP_NUM_THREADS=" << (lp ? lp : "unset (one per core)")
      << ", huge pages: " << (mode.empty() ? "none" : mode);
  return out.str();
}

namespace {

bool PrintRatio(const std::string& name, double measured, double reference, double limit,
                bool atLeast, const std::string& unit, const std::string& referenceName) {
  const double ratio = reference > 0 ? measured / reference : 0;
  // A measured or reference value that is not positive always fails. For example, measured 10.5 ms
  // against a 10 ms reference with limit 1.10 gives 1.05, which passes as long as the figure is
  // checked as at most the limit.
  const bool pass = measured > 0 && reference > 0 && (atLeast ? ratio >= limit : ratio <= limit);
  std::printf("%-12s %6.3f x  (%.1f %s vs %.1f %s %s; target %s %.2f x)  %s\n", name.c_str(), ratio,
              measured, unit.c_str(), reference, unit.c_str(), referenceName.c_str(),
              atLeast ? ">=" : "<=", limit, pass ? "PASS" : "FAIL");
  std::fflush(stdout);
  return pass;
}

}  // namespace

bool PrintFigure(const std::string& name, double measured, double reference, double limit,
                 const std::string& unit, const std::string& referenceName) {
  return PrintRatio(name, measured, reference, limit, false, unit, referenceName);
}

bool PrintFigureAtLeast(const std::string& name, double measured, double reference, double limit,
                        const std::string& unit, const std::string& referenceName) {
  return PrintRatio(name, measured, reference, limit, true, unit, referenceName);
}

}  // namespace bench
