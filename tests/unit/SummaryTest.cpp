/*
 * Runs one table of counts through both the percentage and the summary text, so that the two
 * cannot drift apart in how they round.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/tarvex.h"

namespace {

TEST(Summary, RoundsThePercentageToNearestWithTiesToEven) {
  struct Case {
    std::int64_t scanned;
    std::int64_t matches;
    std::int64_t percentage;
  };
  // Ties go to the even neighbour: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38. A
  // result of 100 need not mean that all matched: 4999999999 of 5000000000 rounds up to it.
  const Case cases[] = {
      {8, 1, 12},
      {8, 3, 38},
      {120, 3, 2},
      {3, 2, 67},
      {7, 0, 0},
      {5, 5, 100},
      {8, 5, 62},
      {8, 7, 88},
      {200, 1, 0},
      {200, 3, 2},
      {3, 1, 33},
      {1, 1, 100},
      // Nothing scanned: 0/0 has no value; the summary shows 0%.
      {0, 0, 0},
      // Past 32 bits, in the product alone and in the counts themselves.
      {200000000, 25000000, 12},
      {200000000, 75000000, 38},
      {3000000000, 1500000000, 50},
      {5000000000, 4999999999, 100},
      {8589934592, 2147483648, 25},
      {10000000000, 50000000, 0},
      {10000000000, 150000000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.matches) + " of " + std::to_string(c.scanned));
    EXPECT_EQ(tarvex::MatchPercentage(c.scanned, c.matches), c.percentage);
    EXPECT_EQ(tarvex::SummaryLine(c.scanned, c.matches),
              std::to_string(c.scanned) + " files and directories scanned, " +
                  std::to_string(c.matches) + " matches (" + std::to_string(c.percentage) + "%)");
  }
}

}  // namespace
