// Decoding jobs that run out of memory, as they do under an address-space limit: a job that
// cannot get memory is a failed load like any other, never the end of the process. Every
// allocation through operator new on the decoding workers fails while a test says so; the
// test's own thread and the workers' start-up allocate as usual.

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <thread>

#include "runtime3d/core/Exceptions.h"
#include "runtime3d/material/ImageDecoding.h"
#include "tests/runtime3d/material/EncodeWithQt.h"
#include "tools/texgen/Png.h"

namespace {

std::atomic<bool> gWorkersOutOfMemory = false;

// The workers of a thread pool bear this name once they run jobs (set after their own
// start-up, whose allocations must not fail: the pool's thread would not survive that).
bool OnPooledWorker() {
  char name[16] = {};
  return ::prctl(PR_GET_NAME, name) == 0 && std::strcmp(name, "Thread (pooled)") == 0;
}

}  // namespace

void* operator new(std::size_t size) {
  if (gWorkersOutOfMemory.load(std::memory_order_relaxed) && OnPooledWorker()) {
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
  std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace rt3d {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Three strips, and small enough that Qt converts it on the calling thread, not on pooled
// workers of its own.
QImage Gradient() {
  QImage image(48, 150, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgba(x * 5, y, 90, 255));
  }
  return image;
}

Bytes StripPng(const QImage& source) {
  const QImage rgba = source.convertToFormat(QImage::Format_RGBA8888);
  orvanth::texgen::Image image(rgba.width(), rgba.height());
  for (int y = 0; y < rgba.height(); ++y) {
    std::memcpy(image.Row(y), rgba.constScanLine(y), std::size_t(rgba.width()) * 4);
  }
  return orvanth::texgen::EncodePng(image);
}

// The workers are out of memory until the jobs have all ended; the thread that asked for them
// is not.
class WorkersOutOfMemory {
 public:
  WorkersOutOfMemory() { gWorkersOutOfMemory = true; }
  ~WorkersOutOfMemory() { gWorkersOutOfMemory = false; }
  WorkersOutOfMemory(const WorkersOutOfMemory&) = delete;
  WorkersOutOfMemory& operator=(const WorkersOutOfMemory&) = delete;
};

bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(DecodeOutOfMemory, AJobWithoutMemoryIsAFailedLoadOrDecodedAgainByTheCaller) {
  const QImage source = Gradient();
  const struct {
    const char* Name;
    Bytes File;
    bool Loads;  // a strip PNG with damaged strips is read again by the caller's thread
  } cases[] = {
      {"a file Qt reads", rt3d::test::EncodeWithQt(source), false},
      {"a strip PNG", StripPng(source), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::optional<QImage> taken;
    {
      std::optional<TDecodeBatch> batch;
      {
        const WorkersOutOfMemory outOfMemory;
        batch.emplace(std::vector<std::span<const std::uint8_t>>{c.File});
        // The jobs must end on the workers, not be run by Take on this thread.
        ASSERT_TRUE(WaitFor([&] { return batch->IsReady(0); }));
      }
      try {
        taken = batch->Take(0);
      } catch (const EBitmapLoadingFailed&) {
      }
    }
    ASSERT_EQ(taken.has_value(), c.Loads);
    if (taken) {
      EXPECT_TRUE(*taken == source.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
  }
}

TEST(DecodeOutOfMemory, StripBandsWithoutMemoryAreDamagedNotFatal) {
  const Bytes file = StripPng(Gradient());
  std::unique_ptr<TStripBands> bands;
  {
    const WorkersOutOfMemory outOfMemory;
    bands = TStripBands::Open(file);
    ASSERT_NE(bands, nullptr);
    while (!bands->AtEnd()) {
      ASSERT_TRUE(WaitFor([&] { return bands->NextReady(); }));
      bands->TakeNext();
    }
  }
  EXPECT_FALSE(bands->Intact());
}

}  // namespace
}  // namespace rt3d
