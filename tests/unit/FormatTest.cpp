/*
 * Pins down what rtl::Format produces and what it refuses. Good formats are compared with exact
 * texts, while an overlong result, an unusable directive or an argument of the wrong type must
 * raise EConvertError. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "rtl/Exceptions.h"
#include "rtl/Format.h"

namespace {

using Int = std::int64_t;

TEST(Format, FillsStringsIntegersAndPercentSigns) {
  struct Case {
    std::string result;
    std::string expected;
  };
  // The results are computed while this table is built, so a throw here ends the test before any
  // case is compared.
  const Case cases[] = {
      // Percent signs in an argument are text, never directives.
      {rtl::Format("%s: %s", {"tarvex", "100% of %s and %d"}), "tarvex: 100% of %s and %d"},
      {rtl::Format("%s: %s", {"tarvex", ""}), "tarvex: "},
      {rtl::Format("%%", {}), "%"},
      {rtl::Format("%d%%%%", {Int{5}}), "5%%"},
      {rtl::Format("%d %d %d", {Int{0}, Int{-1}, Int{-2147483648}}), "0 -1 -2147483648"},
      {rtl::Format("%d", {std::numeric_limits<Int>::min()}), "-9223372036854775808"},
      {rtl::Format("%d files, %s", {Int{3000000000}, "x"}), "3000000000 files, x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.result, c.expected);
  }
}

TEST(Format, LimitsTheResultTo4096Characters) {
  // With "tarvex: " that leaves 4088 characters for the message.
  EXPECT_EQ(rtl::Format("%s: %s", {"tarvex", std::string(4088, 'x')}).size(), 4096u);
  try {
    rtl::Format("%s: %s", {"tarvex", std::string(4089, 'x')});
    FAIL() << "a result of 4097 characters was allowed";
  } catch (const rtl::EConvertError& e) {
    EXPECT_EQ(e.Message(), "Format result longer than 4096 characters");
  }
}

TEST(Format, RejectsDirectivesItDoesNotKnow) {
  // With no arguments, "%s" and "%d" fail for want of one, and "50%" ends inside a directive.
  const char* const formats[] = {"%x", "%s", "%d", "50%"};
  for (const char* format : formats) {
    SCOPED_TRACE(format);
    EXPECT_THROW(rtl::Format(format, {}), rtl::EConvertError);
  }
  // Arguments are not converted: each directive accepts only its own kind.
  EXPECT_THROW(rtl::Format("%d", {"text"}), rtl::EConvertError);
  EXPECT_THROW(rtl::Format("%s", {Int{1}}), rtl::EConvertError);
}

}  // namespace
