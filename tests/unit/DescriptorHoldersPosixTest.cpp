#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "win32/posix/DescriptorHolders.h"
#include "win32/posix/Search.h"

namespace {

using Posix::DescriptorHolder;
using Posix::DescriptorHolders;
using Posix::ReleaseOrder;
using Posix::Search;

// Each holder of a test holds the descriptor of one search, or of none;
// asked, it notes the call and frees its descriptor unless it is `keep`'s.
constexpr std::size_t kHolders = 5;
std::array<const Search*, kHolders> held{};
std::array<bool, kHolders> holds{};
std::vector<std::size_t> asked;

template <std::size_t N>
bool Release(const Search* keep) noexcept {
  asked.push_back(N);
  if (!holds[N] || (keep != nullptr && held[N] == keep)) return false;
  holds[N] = false;
  return true;
}

constexpr std::array<DescriptorHolder::Release, kHolders> kReleases = {
    Release<0>, Release<1>, Release<2>, Release<3>, Release<4>};

// Holders 0 to 4 joined in the order of their ranks here, which is not the
// order of release: that puts the two of kReadAhead first, in the order
// they joined, and the searches last.
constexpr std::array<ReleaseOrder, kHolders> kOrders = {
    ReleaseOrder::kSearches, ReleaseOrder::kReadAhead, ReleaseOrder::kParkedListing,
    ReleaseOrder::kEnteredDirectory, ReleaseOrder::kReadAhead};
constexpr std::array<std::size_t, kHolders> kAskedOrder = {1, 4, 3, 2, 0};

// The first `count` holders of the order of release.
std::vector<std::size_t> FirstAsked(std::size_t count) {
  return {kAskedOrder.begin(), kAskedOrder.begin() + static_cast<std::ptrdiff_t>(count)};
}

class DescriptorHoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    asked.clear();
    holds.fill(false);
    held.fill(nullptr);
    for (std::size_t i = 0; i < kHolders; ++i)
      joined_[i].emplace(kOrders[i], kReleases[i], holders_);
  }

  DescriptorHolders holders_;
  std::array<std::optional<DescriptorHolder>, kHolders> joined_;
};

TEST_F(DescriptorHoldersTest, AsksInTheOrderOfRelease) {
  EXPECT_FALSE(holders_.ReleaseOne(nullptr));
  EXPECT_EQ(asked, FirstAsked(kHolders));
}

TEST_F(DescriptorHoldersTest, StopsAtTheFirstThatFreesOne) {
  for (std::size_t freeing = 0; freeing < kAskedOrder.size(); ++freeing) {
    SCOPED_TRACE(::testing::Message() << "holder " << kAskedOrder[freeing] << " frees one");
    asked.clear();
    holds.fill(false);
    holds[kAskedOrder[freeing]] = true;
    EXPECT_TRUE(holders_.ReleaseOne(nullptr));
    EXPECT_EQ(asked, FirstAsked(freeing + 1));
    asked.clear();
    EXPECT_FALSE(holders_.ReleaseOne(nullptr)) << "it held one only";
  }
}

TEST_F(DescriptorHoldersTest, KeepsTheSearchTheCallIsFor) {
  const Search keep;
  const Search other;
  // The parked listing is the search the call is for; the searches hold
  // another one.
  holds[2] = true;
  held[2] = &keep;
  holds[0] = true;
  held[0] = &other;
  EXPECT_TRUE(holders_.ReleaseOne(&keep));
  EXPECT_EQ(asked, FirstAsked(kHolders));
  EXPECT_TRUE(holds[2]);
  EXPECT_FALSE(holds[0]);
  asked.clear();
  EXPECT_FALSE(holders_.ReleaseOne(&keep));
  EXPECT_TRUE(holders_.ReleaseOne(nullptr));
  EXPECT_FALSE(holds[2]);
}

TEST_F(DescriptorHoldersTest, OneThatLeftIsNotAsked) {
  joined_[4].reset();
  joined_[2].reset();
  EXPECT_FALSE(holders_.ReleaseOne(nullptr));
  EXPECT_EQ(asked, (std::vector<std::size_t>{1, 3, 0}));
  asked.clear();
  joined_[2].emplace(ReleaseOrder::kParkedListing, kReleases[2], holders_);
  EXPECT_FALSE(holders_.ReleaseOne(nullptr));
  EXPECT_EQ(asked, (std::vector<std::size_t>{1, 3, 2, 0}));
}

}  // namespace
