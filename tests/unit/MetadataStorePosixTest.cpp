#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/unit/RootPin.h"
#include "win32/posix/Descriptor.h"
#include "win32/posix/FiledListing.h"
#include "win32/posix/Identity.h"
#include "win32/posix/MetadataStore.h"

namespace {

using Posix::Descriptor;
using Posix::FiledListing;
using Posix::FiledStat;
using Posix::FiledStats;
using Posix::Identity;
using Posix::MetadataStore;

constexpr std::size_t kRoomy = 1 << 20;
const Posix::ListingStart kStart{{100, 0}, {50, 0}};

using unit::IsOpen;
using unit::Pin;

// Files `names` under `identity`, each owned by its index, with a pin of
// its own; gives how many were filed.
std::size_t FileNames(MetadataStore& store, const Identity& identity, const std::string& place,
                      const std::vector<std::string>& names) {
  FiledStats stats;
  for (std::size_t i = 0; i < names.size(); ++i) {
    stats.Add(names[i], FiledStat{static_cast<uid_t>(i)});
  }
  Descriptor pin = Pin();
  return store.File(identity, place, kStart, pin, std::move(stats));
}

const MetadataStore::StillServed kServed = [](int, const Posix::ListingStart&) { return true; };

// The owners of the stats taken of `identity`, by name, as the walk finds
// them.
std::map<std::string, uid_t> OwnersTaken(MetadataStore& store, const Identity& identity) {
  FiledStats taken = store.TakeStats(identity, kServed);
  std::vector<std::string> names;
  taken.ForEach([&names](std::string_view name, FiledStat) { names.emplace_back(name); });
  std::map<std::string, uid_t> owners;
  for (const std::string& name : names) owners[name] = taken.Find(name)->owner;
  return owners;
}

using Owners = std::map<std::string, uid_t>;

const Identity kA{1, 10};
const Identity kB{1, 20};
const Identity kC{2, 10};  // another device, the same inode number as kA

// Closes and frees what `store` let go of, as a worker does.
void CloseRetired(MetadataStore& store) {
  MetadataStore::Retired retired;
  store.SwapRetired(retired);
}

// The two kinds of record the store keeps of a directory, its stats and its
// listing, each filed with a mark that it gives back when it is taken, so
// that a test of both sees which filing it was served.
struct Stats {
  static bool File(MetadataStore& store, const Identity& identity, std::string_view place,
                   Descriptor& pin, const Posix::ListingStart& start, int mark) {
    return store.File(identity, place, start, pin, FiledStats{{"x", {static_cast<uid_t>(mark)}}}) ==
           1;
  }
  // The mark of the record taken; nothing when none was served.
  static std::optional<int> Take(MetadataStore& store, const Identity& identity,
                                 const MetadataStore::StillServed& stillServed) {
    FiledStats taken = store.TakeStats(identity, stillServed);
    if (taken.empty()) return std::nullopt;
    return static_cast<int>(taken.Find("x")->owner);
  }
};

struct Listings {
  static bool File(MetadataStore& store, const Identity& identity, std::string_view place,
                   Descriptor& pin, const Posix::ListingStart& start, int mark) {
    return unit::FileListing(store, identity, place, pin, 1, start, static_cast<std::byte>(mark));
  }
  static std::optional<int> Take(MetadataStore& store, const Identity& identity,
                                 const MetadataStore::StillServed& stillServed) {
    const std::optional<FiledListing> taken = store.TakeListing(identity, stillServed);
    if (!taken) return std::nullopt;
    return std::to_integer<int>(taken->records[0]);
  }
};

template <typename Kind>
using OtherKind = std::conditional_t<std::is_same_v<Kind, Stats>, Listings, Stats>;

// Files a record of the kind, with a pin of its own.
template <typename Kind>
bool File(MetadataStore& store, const Identity& identity, std::string_view place, int mark) {
  Descriptor pin = Pin();
  return Kind::File(store, identity, place, pin, kStart, mark);
}

template <typename Kind>
std::optional<int> Take(MetadataStore& store, const Identity& identity) {
  return Kind::Take(store, identity, kServed);
}

template <typename Kind>
class MetadataStoreRecords : public ::testing::Test {};

struct KindName {
  template <typename Kind>
  static std::string GetName(int) {
    return std::is_same_v<Kind, Stats> ? "Stats" : "Listings";
  }
};
using Kinds = ::testing::Types<Stats, Listings>;
TYPED_TEST_SUITE(MetadataStoreRecords, Kinds, KindName);

TYPED_TEST(MetadataStoreRecords, GivesARecordOnceToItsOwnDirectory) {
  MetadataStore store(kRoomy, 8);
  ASSERT_TRUE(File<TypeParam>(store, kA, "a", 7));
  EXPECT_EQ(Take<TypeParam>(store, kC), std::nullopt);
  EXPECT_EQ(Take<TypeParam>(store, kA), 7);
  EXPECT_EQ(Take<TypeParam>(store, kA), std::nullopt);
  // Everything taken: nothing is left, not even the directory.
  EXPECT_EQ(store.directories(), 0u);
  EXPECT_EQ(store.bytes(), 0u);
}

// The judge is asked with the directory the store holds and the moment its
// filing began; a record no longer current is let go of, and its directory
// with it, for a worker to close.
TYPED_TEST(MetadataStoreRecords, ServesARecordOnlyWhileItIsJudgedCurrent) {
  MetadataStore store(kRoomy, 8);
  std::vector<std::pair<int, Posix::ListingStart>> judged;
  const MetadataStore::StillServed before60 = [&judged](int directory,
                                                        const Posix::ListingStart& start) {
    judged.emplace_back(directory, start);
    return start.steady.tv_sec < 60;
  };
  Descriptor pin = Pin();
  const int held = pin.get();
  ASSERT_TRUE(TypeParam::File(store, kA, "a", pin, Posix::ListingStart{{90, 0}, {70, 0}}, 7));
  EXPECT_FALSE(pin.open());
  EXPECT_TRUE(IsOpen(held));
  EXPECT_EQ(TypeParam::Take(store, kA, before60), std::nullopt);
  ASSERT_EQ(judged.size(), 1u);
  EXPECT_EQ(judged[0].first, held);
  EXPECT_EQ(judged[0].second.wall.tv_sec, 90);
  EXPECT_EQ(judged[0].second.steady.tv_sec, 70);
  EXPECT_EQ(store.directories(), 0u);
  CloseRetired(store);
  EXPECT_FALSE(IsOpen(held));

  Descriptor second = Pin();
  ASSERT_TRUE(TypeParam::File(store, kA, "a", second, Posix::ListingStart{{90, 0}, {40, 0}}, 8));
  EXPECT_EQ(TypeParam::Take(store, kA, before60), 8);
}

// Listings and stats are one window of the walk's order: taking a record
// lets go of what comes before it, of either kind.
TYPED_TEST(MetadataStoreRecords, LetsGoOfWhatTheWalkHasPassed) {
  using Other = OtherKind<TypeParam>;
  MetadataStore store(kRoomy, 8);
  ASSERT_TRUE(File<TypeParam>(store, kA, "a", 1));
  ASSERT_TRUE(File<TypeParam>(store, kC, "a1", 2));
  // After "a1": places compare as unsigned bytes.
  ASSERT_TRUE(File<Other>(store, kB, "a\xff", 3));
  ASSERT_TRUE(File<TypeParam>(store, kB, "b", 4));
  const std::size_t before = store.bytes();
  EXPECT_EQ(Take<TypeParam>(store, kC), 2);
  EXPECT_LT(store.bytes(), before);
  // "a" comes before "a1": the walk is past it. kB is left, of both kinds.
  EXPECT_EQ(store.directories(), 1u);
  EXPECT_EQ(Take<TypeParam>(store, kA), std::nullopt);
  EXPECT_EQ(Take<Other>(store, kB), 3);
  EXPECT_EQ(Take<TypeParam>(store, kB), 4);

  ASSERT_TRUE(File<Other>(store, kA, "c", 5));
  ASSERT_TRUE(File<TypeParam>(store, kC, "d", 6));
  EXPECT_EQ(Take<TypeParam>(store, kC), 6);
  EXPECT_EQ(Take<Other>(store, kA), std::nullopt);
  EXPECT_EQ(store.directories(), 0u);
  EXPECT_EQ(store.bytes(), 0u);
}

TEST(MetadataStore, ServesEveryNameOfADirectorysStats) {
  MetadataStore store(kRoomy, 8);
  ASSERT_EQ(FileNames(store, kA, "a", {"x", "y", "a name longer than a string keeps"}), 3u);
  EXPECT_EQ(OwnersTaken(store, kA),
            (Owners{{"x", 0}, {"y", 1}, {"a name longer than a string keeps", 2}}));
}

// Two jobs that read the same entry file it twice: either stat was true of
// it during the run.
TEST(MetadataStore, ANameFiledTwiceIsServedOneOfItsStats) {
  MetadataStore store(kRoomy, 8);
  ASSERT_EQ(FileNames(store, kA, "a", {"x"}), 1u);
  EXPECT_EQ(FileNames(store, kA, "a", {"y", "x"}), 2u);
  const Owners owners = OwnersTaken(store, kA);
  ASSERT_EQ(owners.size(), 2u);
  EXPECT_EQ(owners.at("y"), 0u);
  EXPECT_LE(owners.at("x"), 1u);
}

// No more work is to be begun at the bounds; what was begun is filed up to
// twice them, a worker's table at a time, each counted by what it holds
// (a directory's table grows by doubling).
TEST(MetadataStore, FilesNoMoreThanTwiceItsBounds) {
  constexpr std::size_t kBytes = 2048;
  constexpr int kBatch = 5;
  MetadataStore bytes(kBytes, 8);
  std::vector<std::string> filed;
  for (int batch = 0; batch < 200; ++batch) {
    std::vector<std::string> names;
    names.reserve(kBatch);
    for (int i = 0; i < kBatch; ++i) names.push_back("name" + std::to_string(batch * kBatch + i));
    const std::size_t taken = FileNames(bytes, kA, "a", names);
    if (taken == 0) break;
    ASSERT_EQ(taken, names.size());
    filed.insert(filed.end(), names.begin(), names.end());
  }
  EXPECT_LT(filed.size(), 200u * kBatch);
  EXPECT_FALSE(bytes.HasRoom());
  EXPECT_GE(bytes.bytes(), 2 * kBytes);
  EXPECT_LE(bytes.bytes(), 4 * kBytes);
  EXPECT_EQ(FileNames(bytes, kB, "b", {"x"}), 0u);
  // What the walk takes makes room again.
  const Owners taken = OwnersTaken(bytes, kA);
  ASSERT_EQ(taken.size(), filed.size());
  for (const std::string& name : filed) ASSERT_TRUE(taken.contains(name)) << name;
  EXPECT_TRUE(bytes.HasRoom());

  MetadataStore directories(kRoomy, 1);
  ASSERT_EQ(FileNames(directories, kA, "a", {"x"}), 1u);
  EXPECT_FALSE(directories.HasRoom());
  ASSERT_EQ(FileNames(directories, kB, "b", {"x"}), 1u);
  EXPECT_EQ(FileNames(directories, kC, "c", {"x"}), 0u);
  EXPECT_EQ(FileNames(directories, kA, "a", {"y"}), 1u);
}

TEST(MetadataStore, HoldsADirectoryOnlyWhileItsStatsAreFiled) {
  MetadataStore store(kRoomy, 8);
  const FiledStats stats = {{"x", {}}};
  Descriptor none;
  EXPECT_EQ(store.File(kA, "a", kStart, none, FiledStats(stats)), 0u);

  Descriptor pin = Pin();
  const int held = pin.get();
  ASSERT_EQ(store.File(kA, "a", kStart, pin, FiledStats(stats)), 1u);
  EXPECT_FALSE(pin.open());
  EXPECT_TRUE(IsOpen(held));
  // A directory filed already keeps the descriptor it holds.
  Descriptor second = Pin();
  EXPECT_EQ(store.File(kA, "a", kStart, second, FiledStats{{"y", {}}}), 1u);
  EXPECT_TRUE(second.open());
  second.Reset();
  ASSERT_EQ(OwnersTaken(store, kA).size(), 2u);
  // Let go of, it waits for a worker to close it.
  EXPECT_TRUE(IsOpen(held));
  EXPECT_EQ(store.directories(), 0u);
  MetadataStore::Retired retired;
  store.SwapRetired(retired);
  EXPECT_EQ(retired.descriptors.size(), 1u);
  retired.Clear();
  EXPECT_FALSE(IsOpen(held));

  Descriptor third = Pin();
  const int cleared = third.get();
  ASSERT_EQ(store.File(kB, "b", kStart, third, FiledStats(stats)), 1u);
  store.Clear();
  EXPECT_FALSE(IsOpen(cleared));
  EXPECT_EQ(store.directories(), 0u);
}

// A descriptor the walk is done with waits in the store for a worker to
// close it, counted with the directories held open: at twice the bound of
// those, the walk keeps it to close itself.
TEST(MetadataStore, TakesTheWalksDescriptorsToCloseWithinItsBound) {
  MetadataStore store(kRoomy, 1);
  ASSERT_EQ(FileNames(store, kA, "a", {"x"}), 1u);
  Descriptor walks = Pin();
  const int handed = walks.get();
  ASSERT_TRUE(store.Retire(walks));
  EXPECT_FALSE(walks.open());
  EXPECT_TRUE(IsOpen(handed));
  Descriptor over = Pin();
  const int kept = over.get();
  EXPECT_FALSE(store.Retire(over));
  EXPECT_EQ(over.get(), kept);

  MetadataStore::Retired retired;
  store.SwapRetired(retired);
  ASSERT_EQ(retired.descriptors.size(), 1u);
  EXPECT_EQ(retired.descriptors.front().get(), handed);
  retired.Clear();
  EXPECT_FALSE(IsOpen(handed));
  // Closed, it makes room for the next; the store's end closes that one.
  ASSERT_TRUE(store.Retire(over));
  store.Clear();
  EXPECT_FALSE(IsOpen(kept));
}

// Files a one-byte listing of `identity` at `place`, with `directory`, a
// descriptor for the walk to enter it by (or none); gives whether the store
// took it.
bool FileListingToEnter(MetadataStore& store, const Identity& identity, const std::string& place,
                        Descriptor directory) {
  Descriptor pin = Pin();
  return unit::FileListing(store, identity, place, pin, 1, kStart, std::byte{},
                           std::move(directory));
}

// A listing filed with a descriptor of its directory is handed whole to
// the walk about to enter it; one without is left for the walk's search
// there, and the descriptor of one that the search takes is a worker's to
// close. Those descriptors count with the directories held.
TEST(MetadataStore, HandsTheWalkADirectoryWithItsListingAndDescriptor) {
  MetadataStore store(kRoomy, 8);
  Descriptor entered = Pin();
  const int handed = entered.get();
  ASSERT_TRUE(FileListingToEnter(store, kA, "a", std::move(entered)));
  ASSERT_TRUE(FileListingToEnter(store, kB, "b", Descriptor()));
  Descriptor searched = Pin();
  const int retired = searched.get();
  ASSERT_TRUE(FileListingToEnter(store, kC, "c", std::move(searched)));

  EXPECT_FALSE(store.TakeListingToEnter(kB));
  std::optional<FiledListing> taken = store.TakeListingToEnter(kA);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->directory.get(), handed);
  EXPECT_EQ(taken->size, 1u);
  EXPECT_FALSE(store.TakeListingToEnter(kA));
  EXPECT_TRUE(store.TakeListing(kB, kServed));

  std::optional<FiledListing> listed = store.TakeListing(kC, kServed);
  ASSERT_TRUE(listed);
  EXPECT_FALSE(listed->directory.open());
  EXPECT_TRUE(IsOpen(retired));
  MetadataStore::Retired closed;
  store.SwapRetired(closed);
  closed.Clear();
  EXPECT_FALSE(IsOpen(retired));
  EXPECT_TRUE(IsOpen(handed));

  MetadataStore one(kRoomy, 1);
  ASSERT_TRUE(FileListingToEnter(one, kA, "a", Pin()));
  EXPECT_FALSE(FileListingToEnter(one, kB, "b", Descriptor()));
}

// A directory is judged by the start of its earliest filing when the walk
// takes its stats.
TEST(MetadataStore, JudgesADirectorysStatsByTheirEarliestFiling) {
  MetadataStore store(kRoomy, 8);
  std::vector<timespec> judged;
  const MetadataStore::StillServed unchanged = [&judged](int, const Posix::ListingStart& start) {
    judged.push_back(start.steady);
    return start.steady.tv_sec < 60;
  };
  const FiledStats x = {{"x", {7}}};
  const FiledStats y = {{"y", {8}}};
  Descriptor pin = Pin();
  ASSERT_EQ(store.File(kA, "a", Posix::ListingStart{{0, 0}, {70, 0}}, pin, FiledStats(x)), 1u);
  Descriptor second = Pin();
  ASSERT_EQ(store.File(kA, "a", Posix::ListingStart{{0, 0}, {40, 0}}, second, FiledStats(y)), 1u);
  Posix::FiledStats stats = store.TakeStats(kA, unchanged);
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(stats.Find("x")->owner, 7u);
  EXPECT_EQ(stats.Find("y")->owner, 8u);
  ASSERT_EQ(judged.size(), 1u);
  EXPECT_EQ(judged[0].tv_sec, 40);
}

// Files a listing of one byte, `mark`, under `identity`, with a pin.
bool FileMarkedListing(MetadataStore& store, const Identity& identity, const std::string& place,
                       std::byte mark) {
  Descriptor pin = Pin();
  return unit::FileListing(store, identity, place, pin, 1, kStart, mark);
}

// Records let go of lend their nodes to the next ones filed: over
// thousands of directories, some taken and some passed over, each stays
// its own, listing and stats alike, and everything let go of is handed on
// to be closed and freed.
TEST(MetadataStore, KeepsEachDirectorysRecordsApartThroughTheirSpareNodes) {
  constexpr std::size_t kDirectories = 3000;
  MetadataStore store(kRoomy, 64);
  std::size_t retiredDescriptors = 0;
  std::size_t retiredListings = 0;
  MetadataStore::Retired retired;
  for (std::size_t i = 0; i < kDirectories; ++i) {
    const Identity identity{1, static_cast<ino_t>(1000 + i)};
    std::string place = std::to_string(i);
    place.insert(0, 8 - place.size(), '0');
    const std::string name = "entry of " + std::to_string(i) + ", long enough to be allocated";
    const auto mark = static_cast<std::byte>(i % 251);
    ASSERT_TRUE(FileMarkedListing(store, identity, place, mark));
    ASSERT_EQ(FileNames(store, identity, place, {name}), 1u);
    // Every third directory is passed over: the next one's takes let it go.
    if (i % 3 != 0) {
      const std::optional<Posix::FiledListing> taken = store.TakeListing(identity, kServed);
      ASSERT_TRUE(taken.has_value()) << i;
      ASSERT_EQ(taken->size, 1u);
      EXPECT_EQ(taken->records[0], mark) << i;
      ASSERT_EQ(OwnersTaken(store, identity), (Owners{{name, 0}})) << i;
    }
    store.SwapRetired(retired);
    retiredDescriptors += retired.descriptors.size();
    retiredListings += retired.listings.size();
    retired.Clear();
  }
  EXPECT_EQ(store.directories(), 0u);
  EXPECT_EQ(store.bytes(), 0u);
  EXPECT_EQ(retiredDescriptors, kDirectories);
  EXPECT_EQ(retiredListings, (kDirectories + 2) / 3);
}

// Files a listing of `bytes` bytes under `identity`, with a pin of its own.
bool FileListingOfSize(MetadataStore& store, const Identity& identity, std::string_view place,
                       std::size_t bytes = 64) {
  Descriptor pin = Pin();
  return unit::FileListing(store, identity, place, pin, bytes, kStart);
}

// The first listing filed of a directory is the one it keeps.
TEST(MetadataStoreListings, KeepOneListingOfADirectory) {
  MetadataStore store(kRoomy, 8);
  ASSERT_TRUE(FileListingOfSize(store, kA, "a", 100));
  EXPECT_FALSE(FileListingOfSize(store, kA, "a", 200));
  const std::optional<FiledListing> taken = store.TakeListing(kA, kServed);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->size, 100u);
}

// A directory's listing and its stats rest on one descriptor of it, held
// while either is filed.
TEST(MetadataStoreListings, ShareTheirDirectorysDescriptorWithItsStats) {
  MetadataStore store(kRoomy, 8);
  Descriptor pin = Pin();
  const int held = pin.get();
  const Posix::FiledStats x = {{"x", {7}}};
  ASSERT_EQ(store.File(kA, "a\xff", Posix::ListingStart{}, pin, Posix::FiledStats(x)), 1u);
  Descriptor second = Pin();
  ASSERT_TRUE(unit::FileListing(store, kA, "a", second, 64, Posix::ListingStart{}));
  EXPECT_TRUE(second.open());
  EXPECT_EQ(store.directories(), 1u);
  std::vector<int> judged;
  const MetadataStore::StillServed current = [&judged](int directory, const Posix::ListingStart&) {
    judged.push_back(directory);
    return true;
  };
  ASSERT_TRUE(store.TakeListing(kA, current));
  EXPECT_TRUE(IsOpen(held));
  ASSERT_EQ(store.TakeStats(kA, current).size(), 1u);
  EXPECT_EQ(judged, std::vector<int>({held, held}));
  CloseRetired(store);
  EXPECT_FALSE(IsOpen(held));
  EXPECT_EQ(store.directories(), 0u);
}

// Listings count in the store's bytes and directories held alike.
TEST(MetadataStoreListings, CountInTheStoresBounds) {
  MetadataStore bytes(4096, 8);
  ASSERT_TRUE(FileListingOfSize(bytes, kA, "a", 5000));
  EXPECT_FALSE(bytes.HasRoom());
  ASSERT_TRUE(FileListingOfSize(bytes, kB, "b", 4000));
  EXPECT_FALSE(FileListingOfSize(bytes, kC, "c", 10));
  ASSERT_TRUE(bytes.TakeListing(kB, kServed));
  EXPECT_TRUE(bytes.HasRoom());

  MetadataStore held(kRoomy, 1);
  ASSERT_TRUE(FileListingOfSize(held, kA, "a"));
  EXPECT_FALSE(held.HasRoom());
  ASSERT_TRUE(FileListingOfSize(held, kB, "b"));
  EXPECT_FALSE(FileListingOfSize(held, kC, "c"));
  Descriptor pin = Pin();
  const Posix::FiledStats x = {{"x", {}}};
  EXPECT_EQ(held.File(kC, "c", Posix::ListingStart{}, pin, Posix::FiledStats(x)), 0u);
  held.Clear();
  EXPECT_EQ(held.directories(), 0u);
  EXPECT_EQ(held.bytes(), 0u);
}
}  // namespace
