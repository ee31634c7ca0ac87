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
#include "win32/posix/CopyingReader.h"
#include "win32/posix/Descriptor.h"
#include "win32/posix/FiledListing.h"
#include "win32/posix/Records.h"

namespace {

using Posix::CopyingReader;
using Posix::Descriptor;
using Posix::FiledListing;
using Posix::Record;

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
  Posix::RecordBuffers buffers;
  Posix::RecordReader reader(buffers);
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

  Posix::RecordBuffers buffers;
  Posix::RecordReader served(buffers);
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
  Posix::RecordBuffers buffers;
  Posix::RecordReader served(buffers);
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

}  // namespace
