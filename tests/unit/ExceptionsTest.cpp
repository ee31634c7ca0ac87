/*
 * Checks how error codes become message text, and how a pending I/O error is stored, raised and
 * cleared. SetInOutRes records an error, and either IOCheck, by throwing it, or IOResult, by
 * returning it, takes it away again. That pending error outlives a test, and a later one does not
 * replace it, so each test that sets one must also consume it or the next test would see the wrong
 * code.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "rtl/Exceptions.h"
#include "rtl/IOCheck.h"
#include "win32/Win32.h"

namespace {

TEST(InOutErrorMessage, NamesTheCodesOfTheTable) {
  struct Case {
    DWORD code;
    const char* message;
  };
  // A code without an entry falls back to its decimal number, as 112 does even though 101 has the
  // disk-full text.
  const Case cases[] = {
      {2, "File not found"},
      {3, "Invalid filename"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {100, "Read beyond end of file"},
      {101, "Disk full"},
      {106, "Invalid numeric input"},
      {112, "I/O error 112"},
      {0, "I/O error 0"},
      {1, "I/O error 1"},
      {109, "I/O error 109"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(rtl::InOutErrorMessage(c.code), c.message);
  }
}

// The words differ from system to system; what they must be is a line of
// their own, and the table's message where the system has none.
TEST(SysErrorMessage, GivesTheSystemsWordsWithoutALineEnd) {
  const std::string denied = rtl::SysErrorMessage(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(denied.empty());
  EXPECT_EQ(denied.find_first_of("\r\n"), std::string::npos) << denied;
  // A fixed text for every code would pass the two checks above, but not this one.
  EXPECT_NE(denied, rtl::SysErrorMessage(ERROR_FILE_NOT_FOUND));
  constexpr DWORD kNoSuchCode = 0x2000FFFF;
  EXPECT_EQ(rtl::SysErrorMessage(kNoSuchCode), rtl::InOutErrorMessage(kNoSuchCode));
}

TEST(IOCheck, RaisesThePendingErrorOnceAndKeepsTheFirst) {
  rtl::SetInOutRes(ERROR_ACCESS_DENIED);
  rtl::SetInOutRes(ERROR_FILE_NOT_FOUND);
  try {
    rtl::IOCheck();
    FAIL() << "a pending error raised nothing";
  } catch (const rtl::EInOutError& e) {
    EXPECT_EQ(e.ErrorCode(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(e.Message(), "File access denied");
    EXPECT_STREQ(e.ClassName(), "EInOutError");
  }
  // The throw has already cleared the error, so a second check finds nothing pending.
  EXPECT_NO_THROW(rtl::IOCheck());
}

// The system's words follow the table's message, and go with the error they
// came with: the first, which stays pending, and not past a clearing.
TEST(IOCheck, AddsTheSystemsWordsOfThePendingError) {
  rtl::SetInOutRes(ERROR_DISK_FULL, "No space left on device");
  rtl::SetInOutRes(ERROR_ACCESS_DENIED, "Permission denied");
  try {
    rtl::IOCheck();
    FAIL() << "a pending error raised nothing";
  } catch (const rtl::EInOutError& e) {
    EXPECT_EQ(e.ErrorCode(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(e.Message(), "I/O error 112: No space left on device");
  }
  rtl::SetInOutRes(ERROR_DISK_FULL, "No space left on device");
  // Reading the result must drop the stored words too, or they would follow the access error set
  // next.
  EXPECT_EQ(rtl::IOResult(), static_cast<DWORD>(ERROR_DISK_FULL));
  rtl::SetInOutRes(ERROR_ACCESS_DENIED);
  try {
    rtl::IOCheck();
    FAIL() << "a pending error raised nothing";
  } catch (const rtl::EInOutError& e) {
    EXPECT_EQ(e.Message(), "File access denied");
  }
}

// An address at a known distance from the start of the program's image.
const void* AtOffset(std::uintptr_t offset) {
  // Adding the offset to the load address makes the expected text the same wherever the image is
  // loaded: 0x1A2B prints as 00001A2B.
  return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr)) +
                                       offset);
}

TEST(LastResortReport, HasTheReportsByteForm) {
  struct Case {
    std::string message;
    std::uintptr_t offset;
    std::string expected;
  };
  const std::string head = "Exception EInOutError in module tarvex.exe at ";
  // A full stop is added unless the message is empty or already ends in one; a dot inside, as in
  // "a.b", does not count.
  const Case cases[] = {
      {"File not found", 0x1A2B, head + "00001A2B.\nFile not found."},
      {"Ends in a dot.", 0xABCDEF01, head + "ABCDEF01.\nEnds in a dot."},
      {"", 0xFF, head + "000000FF.\n"},
      {"a.b", 0x10, head + "00000010.\na.b."},
      {"Two\nlines", 0, head + "00000000.\nTwo\nlines."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(rtl::LastResortReport("EInOutError", "tarvex.exe", AtOffset(c.offset), c.message),
              c.expected);
  }
}

}  // namespace
