#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "win32/posix/Identity.h"
#include "win32/posix/MetadataStore.h"
#include "win32/posix/ServedStats.h"

namespace {

using Posix::FiledStats;
using Posix::Identity;
using Posix::ServedStats;

const Identity kA{1, 10};
const Identity kB{1, 20};
constexpr std::size_t kMostBytes = 64 * 1024;

// Stands for the store: gives what is filed of a directory once, counts how
// often the walk asked, and keeps what the walk gave back.
struct Store {
  std::vector<std::pair<Identity, FiledStats>> filed;
  int asked = 0;
  std::size_t givenBack = 0;

  FiledStats Take(const Identity& directory, FiledStats&& done) {
    ++asked;
    givenBack += done.size();
    FiledStats taken;
    for (auto& [identity, stats] : filed) {
      if (identity.inode == directory.inode) taken.Merge(std::move(stats));
    }
    return taken;
  }
};

// The workers still at work unless `moreToCome` says otherwise.
std::optional<uid_t> Owner(ServedStats& served, Store& store, const Identity& directory,
                           const std::string& name, bool moreToCome = true) {
  const auto stat = served.Take(directory, name, moreToCome, [&](FiledStats&& done) {
    return store.Take(directory, std::move(done));
  });
  return stat ? std::optional(stat->owner) : std::nullopt;
}

TEST(ServedStats, AsksTheStoreOnceADirectory) {
  Store store{{{kA, {{"x", {7}}, {"y", {8}}}}}};
  ServedStats served(kMostBytes);
  EXPECT_EQ(Owner(served, store, kA, "x"), 7u);
  EXPECT_EQ(Owner(served, store, kA, "y"), 8u);
  EXPECT_EQ(Owner(served, store, kA, "x"), 7u);
  EXPECT_EQ(store.asked, 1);
  // Not held: the store is asked again, in case more was filed since.
  EXPECT_EQ(Owner(served, store, kA, "z"), std::nullopt);
  EXPECT_EQ(store.asked, 2);
  EXPECT_EQ(store.givenBack, 0u);
}

// The workers file a large directory's entries in batches, some of them after
// the walk took the first.
TEST(ServedStats, TakesWhatWasFiledSinceForANameNotHeld) {
  Store store{{{kA, {{"x", {7}}}}}};
  ServedStats served(kMostBytes);
  EXPECT_EQ(Owner(served, store, kA, "x"), 7u);
  store.filed.push_back({kA, {{"z", {9}}}});
  EXPECT_EQ(Owner(served, store, kA, "z"), 9u);
}

// Once the workers have stopped, nothing more is filed: a name not held is
// not asked of the store again.
TEST(ServedStats, AsksNoMoreOfADirectoryOnceTheWorkersStopped) {
  Store store{{{kA, {{"x", {7}}}}}};
  ServedStats served(kMostBytes);
  EXPECT_EQ(Owner(served, store, kA, "x", false), 7u);
  EXPECT_EQ(Owner(served, store, kA, "y", false), std::nullopt);
  EXPECT_EQ(Owner(served, store, kA, "z", false), std::nullopt);
  EXPECT_EQ(store.asked, 1);
}

TEST(ServedStats, GivesNothingOfOneDirectoryForAnother) {
  Store store{{{kA, {{"x", {7}}, {"y", {8}}}}, {kB, {{"y", {3}}}}}};
  ServedStats served(kMostBytes);
  EXPECT_EQ(Owner(served, store, kA, "x"), 7u);
  EXPECT_EQ(Owner(served, store, kB, "y"), 3u);
  // What was held of the directory before goes back, to be freed.
  EXPECT_EQ(store.givenBack, 2u);
  EXPECT_EQ(Owner(served, store, kB, "x"), std::nullopt);
  // Taken already: the store has nothing more of it.
  EXPECT_EQ(Owner(served, store, kA, "y"), std::nullopt);
}

// What the walk took of one large directory leaves the store's window: held
// past its own bound, it goes back before more is taken, so that the walk
// holds no more of a directory of any size than a bounded part.
TEST(ServedStats, LetsGoOfWhatItHoldsPastItsBound) {
  // Filled where the store holds it: a copy would hold only what it needs.
  Store store;
  FiledStats& first = store.filed.emplace_back(kA, FiledStats()).second;
  std::size_t added = 0;
  for (; first.Bytes() < kMostBytes; ++added) first.Add("entry-" + std::to_string(added), {7});
  ServedStats served(kMostBytes);
  EXPECT_EQ(Owner(served, store, kA, "entry-0"), 7u);
  store.filed.push_back({kA, {{"later", {9}}}});
  EXPECT_EQ(Owner(served, store, kA, "later"), 9u);
  EXPECT_EQ(store.givenBack, added);
  // Passed and let go of: the walk stats it itself.
  EXPECT_EQ(Owner(served, store, kA, "entry-0"), std::nullopt);
  // Under the bound, what is held stays.
  store.filed.push_back({kA, {{"last", {5}}}});
  EXPECT_EQ(Owner(served, store, kA, "last"), 5u);
  EXPECT_EQ(Owner(served, store, kA, "later"), 9u);
}

}  // namespace
