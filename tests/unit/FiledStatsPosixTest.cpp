#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win32/posix/FiledStats.h"

namespace {

using Posix::FiledStats;

std::optional<uid_t> Owner(FiledStats& stats, std::string_view name) {
  const Posix::FiledStat* stat = stats.Find(name);
  return stat != nullptr ? std::optional(stat->owner) : std::nullopt;
}

// The walk asks in the listing's order, and at times out of it: after a
// name that the workers did not file, or for one that came in a later batch.
TEST(FiledStats, FindsEveryNameInAnyOrder) {
  FiledStats stats;
  std::vector<std::string> names;
  for (uid_t i = 0; i < 1000; ++i) {
    names.push_back("entry-" + std::to_string(i));
    stats.Add(names.back(), {i});
  }
  for (uid_t i = 0; i < 1000; ++i) ASSERT_EQ(Owner(stats, names[i]), i);
  for (uid_t i = 1000; i-- > 0;) ASSERT_EQ(Owner(stats, names[i]), i);
  EXPECT_EQ(Owner(stats, "entry-1000"), std::nullopt);
  EXPECT_EQ(Owner(stats, ""), std::nullopt);
  EXPECT_EQ(Owner(stats, "entry-1"), 1u);
  EXPECT_EQ(Owner(stats, "entry-2"), 2u);
  // Names added after a lookup built the index are found too.
  stats.Add("late", {7});
  EXPECT_EQ(Owner(stats, "late"), 7u);
  EXPECT_EQ(Owner(stats, "entry-500"), 500u);
  FiledStats none;
  EXPECT_EQ(Owner(none, "x"), std::nullopt);
}

TEST(FiledStats, MergeTakesEveryStatOfTheOther) {
  FiledStats stats = {{"a", {1}}, {"b", {2}}};
  FiledStats more = {{"c", {3}}, {"a", {4}}};
  stats.Merge(std::move(more));
  EXPECT_TRUE(more.empty());  // NOLINT(bugprone-use-after-move): left empty, as it says
  EXPECT_EQ(stats.size(), 4u);
  EXPECT_EQ(Owner(stats, "c"), 3u);
  EXPECT_EQ(Owner(stats, "b"), 2u);
  // Filed twice: either stat.
  const std::optional<uid_t> a = Owner(stats, "a");
  EXPECT_TRUE(a == 1u || a == 4u);

  FiledStats empty;
  const std::size_t bytes = empty.Bytes();
  empty.Merge(FiledStats{{"x", {5}}});
  EXPECT_EQ(Owner(empty, "x"), 5u);
  EXPECT_GT(empty.Bytes(), bytes);
}

}  // namespace
