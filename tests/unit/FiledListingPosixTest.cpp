#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>

#include <cstddef>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Fixtures.h"
#include "tests/unit/RootPin.h"
#include "win32/posix/Descriptor.h"
#include "win32/posix/FiledListing.h"
#include "win32/posix/Identity.h"
#include "win32/posix/Records.h"
#include "win32/posix/StatStore.h"

namespace {

using Posix::CopyingReader;
using Posix::Descriptor;
using Posix::FiledListing;
using Posix::Identity;
using Posix::Record;
using Posix::StatStore;

using Fields = std::tuple<std::string, unsigned char, ino_t, off_t>;

Fields FieldsOf(const Record& record) {
  return {record.name, record.type, record.inode, record.next};
}

Descriptor OpenForReading(const std::string& directory) {
  Descriptor fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_TRUE(fd.open());
  return fd;
}

// Every record that a reader of its own gives of `directory`, by getdents64.
std::vector<Fields> ListedByTheWalk(Posix::RecordReader& reader) {
  std::vector<Fields> fields;
  int error = 0;
  while (const std::optional<Record> record = reader.Next(error))
    fields.push_back(FieldsOf(*record));
  EXPECT_EQ(error, 0);
  return fields;
}

std::vector<Fields> ListedByTheWalk(const std::string& directory) {
  Posix::RecordReader reader;
  reader.Open(OpenForReading(directory));
  return ListedByTheWalk(reader);
}

// A directory of files and subdirectories, more than one read of the
// worker's holds.
class CopiedListing : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 1500; ++i) {
      const std::string name = "entry-with-a-longer-name-" + std::to_string(i);
      if (i % 7 == 0) {
        std::filesystem::create_directory(tree.Path() / name);
      } else {
        std::ofstream(tree / name).put('x');
      }
    }
  }

  // What a worker copies when it reads the whole directory.
  std::optional<FiledListing> CopyWhole(std::size_t mostCopied, std::vector<Fields>* read) {
    const Descriptor fd = OpenForReading(tree.Path().string());
    CopyingReader reader(fd.get(), true, mostCopied);
    int error = 0;
    while (const std::optional<Record> record = reader.Next(error)) {
      if (read != nullptr) read->push_back(FieldsOf(*record));
    }
    EXPECT_EQ(error, 0);
    return reader.TakeCopy(Posix::StartListing());
  }

  unit::TempDir tree;
};

TEST_F(CopiedListing, ServesTheRecordsOfTheWalksOwnReadsInTheirOrder) {
  std::vector<Fields> read;
  std::optional<FiledListing> copy = CopyWhole(1 << 20, &read);
  ASSERT_TRUE(copy);
  const std::vector<Fields> walk = ListedByTheWalk(tree.Path().string());
  ASSERT_EQ(walk.size(), 1502u);  // "." and ".." among them
  EXPECT_EQ(read, walk);

  Posix::RecordReader served;
  served.Serve(OpenForReading(tree.Path().string()), std::move(copy->records), copy->size);
  EXPECT_TRUE(served.whole());
  EXPECT_EQ(ListedByTheWalk(served), walk);
  served.GoOverAgain();
  EXPECT_EQ(ListedByTheWalk(served), walk);
  // Read again from the directory itself, it gives the same.
  ASSERT_TRUE(served.ReadAgain());
  EXPECT_EQ(ListedByTheWalk(served), walk);
}

// A search suspended part way through a served listing goes on from the
// position of its last record, reading the directory itself.
TEST_F(CopiedListing, ItsPositionsResumeTheDirectorysOwnReads) {
  std::optional<FiledListing> copy = CopyWhole(1 << 20, nullptr);
  ASSERT_TRUE(copy);
  const std::vector<Fields> walk = ListedByTheWalk(tree.Path().string());
  Posix::RecordReader served;
  served.Serve(OpenForReading(tree.Path().string()), std::move(copy->records), copy->size);
  int error = 0;
  for (std::size_t i = 0; i < 700; ++i) ASSERT_TRUE(served.Next(error));
  const off_t position = served.position();
  served.Close();
  ASSERT_TRUE(served.Resume(OpenForReading(tree.Path().string()), position));
  EXPECT_EQ(ListedByTheWalk(served), std::vector<Fields>(walk.begin() + 700, walk.end()));
}

TEST_F(CopiedListing, KeepsNoCopyButOfAWholeListingWithinItsBound) {
  EXPECT_FALSE(CopyWhole(4096, nullptr));

  const Descriptor fd = OpenForReading(tree.Path().string());
  CopyingReader stopped(fd.get(), true, 1 << 20);
  int error = 0;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(stopped.Next(error));
  EXPECT_FALSE(stopped.TakeCopy(Posix::StartListing()));

  const Descriptor other = OpenForReading(tree.Path().string());
  CopyingReader notFromStart(other.get(), false, 1 << 20);
  while (notFromStart.Next(error)) {
  }
  EXPECT_FALSE(notFromStart.TakeCopy(Posix::StartListing()));
}

// The last record read, yet not the read that tells there is none after
// it: the copy makes that read itself.
TEST_F(CopiedListing, MakesTheLastReadThatEndsTheListing) {
  const std::size_t records = ListedByTheWalk(tree.Path().string()).size();
  const Descriptor fd = OpenForReading(tree.Path().string());
  CopyingReader reader(fd.get(), true, 1 << 20);
  int error = 0;
  for (std::size_t i = 0; i < records; ++i) ASSERT_TRUE(reader.Next(error));
  const std::optional<FiledListing> copy = reader.TakeCopy(Posix::StartListing());
  ASSERT_TRUE(copy);
}

using unit::IsOpen;
using unit::Pin;

// The start of a listing read at `second`.
Posix::ListingStart ReadAt(time_t second) { return {{second, 0}, {second, 0}}; }

// Closes and frees what `store` let go of, as a worker does.
void CloseRetired(StatStore& store) {
  StatStore::Retired retired;
  store.SwapRetired(retired);
}

bool FileListing(StatStore& store, const Identity& identity, const std::string& place,
                 std::size_t bytes = 64, time_t second = 0) {
  Descriptor pin = Pin();
  return unit::FileListing(store, identity, place, pin, bytes, ReadAt(second));
}

const StatStore::StillServed kCurrent = [](int, const Posix::ListingStart&) { return true; };

const Identity kA{1, 10};
const Identity kB{1, 20};
const Identity kC{2, 10};

TEST(StatStoreListings, GivesEachListingOnceToItsOwnDirectory) {
  StatStore store(1 << 20, 8);
  ASSERT_TRUE(FileListing(store, kA, "a", 100));
  EXPECT_FALSE(FileListing(store, kA, "a", 200));
  EXPECT_FALSE(store.TakeListing(kC, kCurrent));
  const std::optional<FiledListing> taken = store.TakeListing(kA, kCurrent);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->size, 100u);
  EXPECT_FALSE(store.TakeListing(kA, kCurrent));
  EXPECT_EQ(store.directories(), 0u);
  EXPECT_EQ(store.bytes(), 0u);
}

// The judge is asked with the moment the listing began and the directory
// the store holds; a listing no longer current is let go of, its directory
// with it.
TEST(StatStoreListings, ServesAListingOnlyWhileItIsJudgedCurrent) {
  StatStore store(1 << 20, 8);
  Descriptor pin = Pin();
  const int held = pin.get();
  ASSERT_TRUE(unit::FileListing(store, kA, "a", pin, 64, ReadAt(90)));
  EXPECT_FALSE(pin.open());
  EXPECT_TRUE(IsOpen(held));
  std::vector<std::pair<int, time_t>> judged;
  const StatStore::StillServed before60 = [&judged](int directory,
                                                    const Posix::ListingStart& start) {
    judged.emplace_back(directory, start.wall.tv_sec);
    return start.wall.tv_sec < 60;
  };
  EXPECT_FALSE(store.TakeListing(kA, before60));
  ASSERT_EQ(judged.size(), 1u);
  EXPECT_EQ(judged[0], std::make_pair(held, time_t{90}));
  CloseRetired(store);
  EXPECT_FALSE(IsOpen(held));
  EXPECT_EQ(store.directories(), 0u);

  ASSERT_TRUE(FileListing(store, kA, "a", 64, 30));
  EXPECT_TRUE(store.TakeListing(kA, before60));
}

// Listings and stats are one window of the walk's order: taking one lets
// go of what comes before it of either kind.
TEST(StatStoreListings, LetsGoOfWhatTheWalkHasPassed) {
  StatStore store(1 << 20, 8);
  const Posix::FiledStats x = {{"x", {7}}};
  Descriptor pin = Pin();
  ASSERT_EQ(store.File(kB, "a\xff", Posix::ListingStart{}, pin, Posix::FiledStats(x)), 1u);
  ASSERT_TRUE(FileListing(store, kA, "a"));
  ASSERT_TRUE(FileListing(store, kC, "a1"));
  ASSERT_TRUE(FileListing(store, kB, "b"));
  ASSERT_TRUE(store.TakeListing(kC, kCurrent));
  EXPECT_FALSE(store.TakeListing(kA, kCurrent));
  Posix::FiledStats taken = store.TakeStats(kB, kCurrent);
  ASSERT_NE(taken.Find("x"), nullptr);
  EXPECT_EQ(taken.Find("x")->owner, 7u);
  EXPECT_TRUE(store.TakeListing(kB, kCurrent));

  ASSERT_TRUE(FileListing(store, kA, "c"));
  Descriptor second = Pin();
  ASSERT_EQ(store.File(kC, "d", Posix::ListingStart{}, second, Posix::FiledStats(x)), 1u);
  EXPECT_EQ(store.TakeStats(kC, kCurrent).size(), 1u);
  EXPECT_FALSE(store.TakeListing(kA, kCurrent));
  EXPECT_EQ(store.directories(), 0u);
}

// A directory's listing and its stats rest on one descriptor of it, held
// while either is filed.
TEST(StatStoreListings, ShareTheirDirectorysDescriptorWithItsStats) {
  StatStore store(1 << 20, 8);
  Descriptor pin = Pin();
  const int held = pin.get();
  const Posix::FiledStats x = {{"x", {7}}};
  ASSERT_EQ(store.File(kA, "a\xff", Posix::ListingStart{}, pin, Posix::FiledStats(x)), 1u);
  Descriptor second = Pin();
  ASSERT_TRUE(unit::FileListing(store, kA, "a", second, 64, ReadAt(0)));
  EXPECT_TRUE(second.open());
  EXPECT_EQ(store.directories(), 1u);
  std::vector<int> judged;
  const StatStore::StillServed current = [&judged](int directory, const Posix::ListingStart&) {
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
TEST(StatStoreListings, CountInTheStoresBounds) {
  StatStore bytes(4096, 8);
  ASSERT_TRUE(FileListing(bytes, kA, "a", 5000));
  EXPECT_FALSE(bytes.HasRoom());
  ASSERT_TRUE(FileListing(bytes, kB, "b", 4000));
  EXPECT_FALSE(FileListing(bytes, kC, "c", 10));
  ASSERT_TRUE(bytes.TakeListing(kB, kCurrent));
  EXPECT_TRUE(bytes.HasRoom());

  StatStore held(1 << 20, 1);
  ASSERT_TRUE(FileListing(held, kA, "a"));
  EXPECT_FALSE(held.HasRoom());
  ASSERT_TRUE(FileListing(held, kB, "b"));
  EXPECT_FALSE(FileListing(held, kC, "c"));
  Descriptor pin = Pin();
  const Posix::FiledStats x = {{"x", {}}};
  EXPECT_EQ(held.File(kC, "c", Posix::ListingStart{}, pin, Posix::FiledStats(x)), 0u);
  held.Clear();
  EXPECT_EQ(held.directories(), 0u);
  EXPECT_EQ(held.bytes(), 0u);
}

}  // namespace
