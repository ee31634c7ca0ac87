#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "win32/Win32.h"

namespace {

// What the search gives for a found name and alias under the ANSI code
// pages the tests run in. Wine gives every name outside ASCII an alias, so
// the names without one, as a volume without 8.3 names has them, are shown
// here only.
struct Case {
  const wchar_t* name;
  const wchar_t* alias;
  std::string in1252;
  std::string in932;
};

std::string Repeated(std::string_view part, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

const std::wstring kLongKanji(200, L'\u8868');  // 表, 95 5C in code page 932

const Case kCases[] = {
    {L"short.txt", L"", "short.txt", "short.txt"},
    {L"Long File Name.text", L"LONGFI~1.TEX", "Long File Name.text", "Long File Name.text"},
    // Carried by neither code page: the alias, and without one '?'.
    {L"\uD55C.txt", L"_~1.TXT", "_~1.TXT", "_~1.TXT"},
    {L"\uD55C.txt", L"", "?.txt", "?.txt"},
    // Best fit under 1252 would give x\..\..\sib and O; 932 carries them.
    {L"x\uFF3C\uFF0E\uFF0E\uFF3Csib", L"", "x????sib", "x\x81\x5f\x81\x44\x81\x44\x81\x5fsib"},
    {L"x\uFF3C\uFF0E\uFF0E\uFF3Csib", L"X____~1", "X____~1",
     "x\x81\x5f\x81\x44\x81\x44\x81\x5fsib"},
    {L"\u03A9", L"", "?", "\x83\xb6"},
    // An unpaired surrogate is no character of any code page.
    {L"a\xD800", L"", "a?", "a?"},
    // 400 bytes in 932: cut at a character, with a '?' at the cut.
    {kLongKanji.c_str(), L"", Repeated("?", 200), Repeated("\x95\x5c", 129) + "?"},
    {kLongKanji.c_str(), L"LONG~1", "LONG~1", "LONG~1"},
};

TEST(TvxFoundEntryA, GivesANameOnlyAsTheCodePageCarriesIt) {
  const UINT codePage = GetACP();
  if (codePage != 1252 && codePage != 932) GTEST_SKIP() << "code page " << codePage;
  for (const Case& c : kCases) {
    const std::string& expected = codePage == 1252 ? c.in1252 : c.in932;
    SCOPED_TRACE(::testing::PrintToString(expected));
    WIN32_FIND_DATAW found{};
    found.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    found.nFileSizeLow = 7;
    std::wcsncpy(found.cFileName, c.name, MAX_PATH - 1);
    std::wcsncpy(found.cAlternateFileName, c.alias, 13);
    WIN32_FIND_DATAA entry;
    TvxFoundEntryA(&found, &entry);
    EXPECT_EQ(std::string(entry.cFileName), expected);
    // Aliases are ASCII.
    const std::wstring alias = c.alias;
    EXPECT_EQ(std::string(entry.cAlternateFileName), std::string(alias.begin(), alias.end()));
    EXPECT_EQ(entry.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(entry.nFileSizeLow, 7u);
  }
}

// A file of the name found, in a directory of its own under the temporary
// directory, whose path is ASCII; both go with the object.
class FoundFile {
 public:
  explicit FoundFile(const wchar_t* name) {
    char temp[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, temp);
    directory_ = std::string(temp, length) + "tvx-found-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(directory_.c_str(), nullptr);
    file_ = std::wstring(directory_.begin(), directory_.end()) + L"\\" + name;
    const HANDLE handle = CreateFileW(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) ADD_FAILURE() << "no file: error " << GetLastError();
    CloseHandle(handle);
  }
  FoundFile(const FoundFile&) = delete;
  FoundFile& operator=(const FoundFile&) = delete;
  ~FoundFile() {
    DeleteFileW(file_.c_str());
    RemoveDirectoryA(directory_.c_str());
  }

  const std::string& directory() const { return directory_; }

 private:
  std::string directory_;
  std::wstring file_;
};

bool OwnerReadable(const std::string& path) {
  BYTE descriptor[1024];
  DWORD needed = 0;
  return TvxGetFileSecurityA(path.c_str(), OWNER_SECURITY_INFORMATION, descriptor,
                             sizeof descriptor, &needed) != FALSE;
}

void Find(const wchar_t* name, WIN32_FIND_DATAA& entry) {
  WIN32_FIND_DATAW found{};
  std::wcsncpy(found.cFileName, name, MAX_PATH - 1);
  TvxFoundEntryA(&found, &entry);
}

// The '?' of a name the code page cannot carry, where the entry has no
// alias, names nothing; the owner of the entry just found is read by the
// name the system gave it all the same, and no other's by that '?' name.
TEST(TvxGetFileSecurityA, ReadsTheOwnerOfANameTheCodePageCannotCarry) {
  const UINT codePage = GetACP();
  if (codePage != 1252 && codePage != 932) GTEST_SKIP() << "code page " << codePage;
  const FoundFile file(L"\uD55C.txt");
  const std::string path = file.directory() + "\\?.txt";
  WIN32_FIND_DATAA entry;
  Find(L"\uD55C.txt", entry);
  ASSERT_EQ(std::string(entry.cFileName), "?.txt");
  EXPECT_TRUE(OwnerReadable(path)) << "error " << GetLastError();
  Find(L"plain.txt", entry);
  EXPECT_FALSE(OwnerReadable(path));
}

}  // namespace
