/*
 * Checks the order in which a cache asks its holders to give up their descriptors. The holders
 * write their numbers to one list that the fixture owns, so a test reads from it who was asked,
 * refusals included. A holder that has given up answers false until a test sets its flag again.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <vector>

#include "win32/posix/DescriptorCache.h"

namespace {

using Posix::CachedDescriptor;
using Posix::DescriptorCache;

// A holder of one descriptor, or of none, that notes when it is asked.
class Holder final : public CachedDescriptor {
 public:
  Holder(std::size_t number, std::vector<std::size_t>& asked) : number_(number), asked_(asked) {}

  bool GiveUp() noexcept override {
    asked_.push_back(number_);
    const bool had = holds;
    holds = false;
    return had;
  }

  bool holds = true;

 private:
  std::size_t number_;
  std::vector<std::size_t>& asked_;
};

class DescriptorCacheTest : public ::testing::Test {
 protected:
  // Holders 0 to 3, used in that order: 0 is the least recently used.
  void SetUp() override {
    for (Holder& holder : holders_) cache_.Use(holder);
  }

  std::vector<std::size_t> asked_;
  std::array<Holder, 4> holders_{Holder(0, asked_), Holder(1, asked_), Holder(2, asked_),
                                 Holder(3, asked_)};
  DescriptorCache cache_;
};

TEST_F(DescriptorCacheTest, GivesUpTheLeastRecentlyUsedFirst) {
  // From 0, 1, 2, 3 the two uses make 1, 2, 3, 0 and then 1, 3, 0, 2.
  cache_.Use(holders_[0]);
  cache_.Use(holders_[2]);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(cache_.GiveUpOne(nullptr));
  EXPECT_EQ(asked_, (std::vector<std::size_t>{1, 3, 0, 2}));
  EXPECT_FALSE(cache_.GiveUpOne(nullptr));
}

TEST_F(DescriptorCacheTest, KeepsTheOneTheCallIsFor) {
  // Holder 0 is next in turn, but is passed over without being asked.
  ASSERT_TRUE(cache_.GiveUpOne(&holders_[0]));
  EXPECT_EQ(asked_, (std::vector<std::size_t>{1}));
  EXPECT_TRUE(holders_[0].holds);
}

TEST_F(DescriptorCacheTest, PassesOverWhatHoldsNoneUntilItIsUsedAgain) {
  holders_[0].holds = false;
  // One call asks twice: 0 answers false, so it goes on to 1.
  ASSERT_TRUE(cache_.GiveUpOne(nullptr));
  EXPECT_EQ(asked_, (std::vector<std::size_t>{0, 1}));
  // Taken out: not asked again until it holds one anew.
  asked_.clear();
  ASSERT_TRUE(cache_.GiveUpOne(nullptr));
  EXPECT_EQ(asked_, (std::vector<std::size_t>{2}));
  holders_[0].holds = true;
  // Used anew, 0 stands behind 3.
  cache_.Use(holders_[0]);
  asked_.clear();
  ASSERT_TRUE(cache_.GiveUpOne(nullptr));
  EXPECT_EQ(asked_, (std::vector<std::size_t>{3}));
  ASSERT_TRUE(cache_.GiveUpOne(nullptr));
  EXPECT_EQ(asked_, (std::vector<std::size_t>{3, 0}));
}

TEST_F(DescriptorCacheTest, AsksTheFirstBeforeAnyOther) {
  Holder first(9, asked_);
  cache_.AskFirst(&first);
  ASSERT_TRUE(cache_.GiveUpOne(nullptr));
  ASSERT_TRUE(cache_.GiveUpOne(nullptr));
  // The second call asks 9 again although it has nothing left, then turns to 0.
  EXPECT_EQ(asked_, (std::vector<std::size_t>{9, 9, 0}));
}

TEST_F(DescriptorCacheTest, OneThatWentIsNotAsked) {
  cache_.Forget(holders_[0]);
  cache_.Forget(holders_[3]);
  while (cache_.GiveUpOne(nullptr)) {
  }
  EXPECT_EQ(asked_, (std::vector<std::size_t>{1, 2}));
}

}  // namespace
