#include <gtest/gtest.h>

#include <fcntl.h>

#include <optional>
#include <set>
#include <string>

#include "Fixtures.h"
#include "win32/posix/Descriptor.h"
#include "win32/posix/RecordBuffers.h"
#include "win32/posix/Records.h"

namespace {

// A reader that gives its descriptor up part of the way through a small
// directory's listing, as one deeper than the open-file limit does.
class ListingWithoutDescriptor : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "b", "c", "d"}) unit::WriteEmptyFile(tree_.Path() / name);
    reader_.Open(Posix::Descriptor(open(tree_.Path().c_str(), O_RDONLY | O_DIRECTORY)));
    int error = 0;
    ASSERT_TRUE(reader_.Next(error));  // "." or ".." or a file: the listing has begun
  }

  // The names the reader still gives.
  std::set<std::string> Rest() {
    std::set<std::string> names;
    int error = 0;
    while (const std::optional<Posix::Record> record = reader_.Next(error)) {
      names.insert(record->name);
    }
    EXPECT_EQ(error, 0);
    return names;
  }

  unit::TempDir tree_;
  Posix::RecordBuffers buffers_;
  Posix::RecordReader reader_{buffers_};
};

TEST_F(ListingWithoutDescriptor, GoesOnOverItsListingKeptWhole) {
  reader_.CloseKeepingListing();
  EXPECT_FALSE(reader_.open());
  EXPECT_TRUE(reader_.whole());
  EXPECT_GT(buffers_.keptWithoutDescriptor, 0u);
  // Every name but the one delivered already, though the directory changes.
  unit::WriteEmptyFile(tree_.Path() / "e");
  std::set<std::string> all = {".", "..", "a", "b", "c", "d"};
  const std::set<std::string> rest = Rest();
  EXPECT_EQ(rest.size(), all.size() - 1);
  for (const std::string& name : rest) EXPECT_EQ(all.count(name), 1u) << name;
  reader_.Close();
  EXPECT_EQ(buffers_.keptWithoutDescriptor, 0u);
}

TEST_F(ListingWithoutDescriptor, LetsTheListingGoPastWhatTheReadersMayKeep) {
  buffers_.keptWithoutDescriptor = Posix::kMostKeptWithoutDescriptor - 1;
  reader_.CloseKeepingListing();
  EXPECT_FALSE(reader_.open());
  EXPECT_FALSE(reader_.whole());
  EXPECT_EQ(buffers_.keptWithoutDescriptor, Posix::kMostKeptWithoutDescriptor - 1);
}

}  // namespace
