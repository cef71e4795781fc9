// A free watch sees exactly the watched objects that were freed, however they went.

#include <gtest/gtest.h>

#include <memory>

#include "runtime3d/core/FreeWatch.h"

using namespace rt3d;

TEST(FreeWatch, SeesEachWatchedObjectThatWentAndNoOther) {
  auto parent = std::make_unique<TTreeObject>("parent");
  auto* child = new TTreeObject("child");
  parent->AddObject(child);
  TTreeObject kept("kept");
  TTreeObject unwatched("unwatched");

  TFreeWatch watch;
  watch.Watch(*child);
  watch.Watch(kept);
  EXPECT_FALSE(watch.Gone());

  parent.reset();  // the child goes with its parent
  EXPECT_TRUE(watch.Gone(child));
  EXPECT_FALSE(watch.Gone(&kept));
  EXPECT_FALSE(watch.Gone(&unwatched));
  EXPECT_TRUE(watch.Gone());
}
