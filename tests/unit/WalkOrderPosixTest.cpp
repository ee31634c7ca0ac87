#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "tests/unit/RootPin.h"
#include "win32/posix/Descriptor.h"
#include "win32/posix/Identity.h"
#include "win32/posix/MetadataStore.h"
#include "win32/posix/WalkOrder.h"

namespace {

using Posix::WalkPlace;

// A directory as the workers meet it: its subdirectories in the order the
// file system lists them, in `slices` groups when it is cut into slices,
// and how many batches of entries each listing hands on.
struct Tree {
  std::uint32_t slices = 0;
  std::vector<std::vector<Tree>> subdirectories;  // one group a slice, or one
  std::uint32_t batches = 0;
};

Tree Leaf(std::uint32_t batches = 0) { return Tree{0, {{}}, batches}; }

Tree Directory(std::vector<Tree> subdirectories, std::uint32_t batches = 0) {
  return Tree{0, {std::move(subdirectories)}, batches};
}

Tree Sliced(std::vector<std::vector<Tree>> slices, std::uint32_t batches) {
  const auto count = static_cast<std::uint32_t>(slices.size());
  return Tree{count, std::move(slices), batches};
}

// A tree that has every kind of place: nested directories, a directory
// of batches below others, a sliced one with subdirectories in two of its
// slices, and one whose first subdirectory has more below it than the
// second.
Tree Example() {
  return Directory(
      {Directory({Directory({Leaf(2)}), Leaf()}, 3), Leaf(1),
       Sliced({{Leaf(1)}, {}, {Directory({Leaf()}), Leaf(2)}}, 2), Directory({Leaf()})},
      1);
}

// What the walk does at a place, in the order app/ScanPath.cpp does it: a
// directory's listing, then each of its subdirectories whole, then its own
// entries.
struct Step {
  std::string place;
  std::size_t directory;
  bool listing;
};

// The places of `tree`'s walk and of the jobs of its read-ahead, each in
// the order that the walk needs them. The jobs' places are made as the
// workers make them.
struct Walk {
  std::vector<Step> steps;
  std::vector<WalkPlace> jobs;
  // A directory's batches, and where it files them.
  std::vector<std::pair<std::string, std::string>> batchEntries;
  std::size_t directories = 0;

  void Go(const Tree& tree, const WalkPlace& place) {
    const std::size_t directory = directories++;
    const bool sliced = tree.slices > 1;
    const WalkPlace first = sliced ? Posix::SlicePlace(place.key, 0, tree.slices) : place;
    steps.push_back({Posix::ListingPlace(first), directory, true});
    std::vector<WalkPlace> listings;
    for (std::uint32_t slice = 0; slice < tree.subdirectories.size(); ++slice) {
      const WalkPlace listing =
          sliced ? Posix::SlicePlace(Posix::DirectoryPlace(first), slice, tree.slices) : first;
      jobs.push_back(listing);
      listings.push_back(listing);
      const std::vector<Tree>& group = tree.subdirectories[slice];
      for (std::uint32_t index = 0; index < group.size(); ++index) {
        Go(group[index], Posix::SubdirectoryPlace(listing, index));
      }
    }
    const std::string entries = Posix::EntriesPlace(first, false);
    for (const WalkPlace& listing : listings) {
      EXPECT_EQ(Posix::EntriesPlace(listing, false), entries);
      for (std::uint32_t index = 0; index < tree.batches; ++index) {
        const WalkPlace batch = Posix::BatchPlace(listing, index);
        jobs.push_back(batch);
        batchEntries.emplace_back(Posix::EntriesPlace(batch, true), entries);
      }
    }
    steps.push_back({entries, directory, false});
  }
};

Walk WalkOf(const Tree& tree) {
  Walk walk;
  walk.Go(tree, WalkPlace{});
  return walk;
}

TEST(WalkOrder, PlacesComeInTheWalksOrder) {
  const Walk walk = WalkOf(Example());
  ASSERT_EQ(walk.directories, 13u);
  for (std::size_t i = 1; i < walk.steps.size(); ++i) {
    EXPECT_LT(walk.steps[i - 1].place, walk.steps[i].place) << "step " << i;
  }
}

TEST(WalkOrder, ABatchFilesWhereTheWalkReadsItsDirectorysEntries) {
  const Walk walk = WalkOf(Example());
  ASSERT_EQ(walk.batchEntries.size(), 16u);
  for (const auto& [filed, read] : walk.batchEntries) EXPECT_EQ(filed, read);
}

TEST(WalkOrder, TheWorkersTakeJobsInTheWalksOrder) {
  const Walk walk = WalkOf(Example());
  std::vector<WalkPlace> given = walk.jobs;
  // A fixed seed: the same shuffle in every run.
  std::shuffle(given.begin(), given.end(), std::mt19937(21));  // NOLINT(cert-msc51-cpp)
  std::priority_queue queue(given.begin(), given.end(), [](const WalkPlace& a, const WalkPlace& b) {
    return Posix::ComesLater(a, b);
  });
  for (const WalkPlace& expected : walk.jobs) {
    ASSERT_FALSE(queue.empty());
    EXPECT_EQ(queue.top().key, expected.key);
    queue.pop();
  }
  EXPECT_TRUE(queue.empty());
}

TEST(WalkOrder, BelowASubdirectoryComesBeforeTheNextOne) {
  const WalkPlace root;
  const WalkPlace first = Posix::SubdirectoryPlace(root, 0);
  const WalkPlace deep = Posix::SubdirectoryPlace(Posix::SubdirectoryPlace(first, 0xFFFFFFFE), 7);
  const WalkPlace second = Posix::SubdirectoryPlace(root, 1);
  EXPECT_LT(Posix::EntriesPlace(deep, false), Posix::ListingPlace(second));
  EXPECT_LT(Posix::EntriesPlace(first, false), Posix::ListingPlace(second));
  EXPECT_LT(Posix::EntriesPlace(second, false), Posix::EntriesPlace(root, false));
  // Past the 256th subdirectory too: each index is four bytes, not one.
  EXPECT_LT(Posix::ListingPlace(Posix::SubdirectoryPlace(root, 255)),
            Posix::ListingPlace(Posix::SubdirectoryPlace(root, 256)));
}

const Posix::MetadataStore::StillServed kServed = [](int, const Posix::ListingStart&) {
  return true;
};

// A store keyed by these places lets go of each directory once the walk
// has passed it: when the walk takes a directory's listing, what it holds
// are the records of the directories whose entries the walk reads later.
TEST(WalkOrder, AStoreKeyedByThemPassesDirectoriesInTheWalksOrder) {
  const Walk walk = WalkOf(Example());
  Posix::MetadataStore store(1 << 20, 64);
  std::vector<std::size_t> entriesStep(walk.directories);
  const Posix::ListingStart start = Posix::StartListing();
  for (std::size_t i = 0; i < walk.steps.size(); ++i) {
    const Step& step = walk.steps[i];
    const Posix::Identity identity{1, static_cast<ino_t>(step.directory + 1)};
    Posix::Descriptor pin = unit::Pin();
    if (step.listing) {
      ASSERT_TRUE(unit::FileListing(store, identity, step.place, pin, 16, start));
    } else {
      entriesStep[step.directory] = i;
      ASSERT_EQ(store.File(identity, step.place, start, pin, Posix::FiledStats{{"entry", {0}}}),
                1u);
    }
  }
  for (std::size_t i = 0; i < walk.steps.size(); ++i) {
    const Step& step = walk.steps[i];
    if (!step.listing) continue;
    const Posix::Identity identity{1, static_cast<ino_t>(step.directory + 1)};
    EXPECT_TRUE(store.TakeListing(identity, kServed)) << "step " << i;
    const auto later = std::count_if(entriesStep.begin(), entriesStep.end(),
                                     [i](std::size_t entries) { return entries > i; });
    EXPECT_EQ(store.directories(), static_cast<std::size_t>(later)) << "step " << i;
  }
}

}  // namespace
