#include "platform/Security.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "win32/Win32.h"

namespace Security {

namespace {
// A descriptor read for its owner alone is its header and one SID, less
// than a hundred bytes; one that does not fit makes the lookup fail.
constexpr DWORD kDescriptorSize = 1024;
// Account names have at most 256 characters and domain names 255, so any
// fits with its NUL; a longer name makes the lookup fail.
constexpr DWORD kNameCapacity = 1024;
// Room for any SID (15 sub-authorities) and most domain names; a longer
// domain is asked for again.
constexpr DWORD kSidCapacity = 68;

struct LocalRelease {
  void operator()(char* memory) const noexcept { LocalFree(memory); }
};

std::string SidString(PSID sid) {
  LPSTR text = nullptr;
  if (sid == nullptr || !ConvertSidToStringSidA(sid, &text)) return {};
  const std::unique_ptr<char, LocalRelease> release(text);
  return text;
}

// Puts the string form of `sid` in `text`. The last SID formatted and its
// form are kept: a tree has few owners, met entry after entry, and
// formatting one took an allocation and some hundreds of instructions for
// every entry of a walk that names a uid, or that /l or /c shows orphans
// for. A result that was empty is not kept.
void PutSidString(PSID sid, std::string& text) {
  static std::vector<BYTE> lastSid;
  static std::string lastText;
  if (sid == nullptr) {
    text.clear();
    return;
  }
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  const DWORD length = GetLengthSid(sid);
  if (lastSid.size() != length || !std::equal(lastSid.begin(), lastSid.end(), bytes)) {
    lastText = SidString(sid);
    if (lastText.empty()) {
      lastSid.clear();
      text.clear();
      return;
    }
    lastSid.assign(bytes, bytes + length);
  }
  text = lastText;
}

}  // namespace

bool AccountExists(const std::string& name) {
  std::array<BYTE, kSidCapacity> sid;
  std::string domain(kNameCapacity, '\0');
  for (;;) {
    DWORD sidSize = kSidCapacity;
    auto domainSize = static_cast<DWORD>(domain.size());
    SID_NAME_USE use{};
    if (LookupAccountNameA(nullptr, name.c_str(), sid.data(), &sidSize, domain.data(), &domainSize,
                           &use)) {
      return true;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || domainSize <= domain.size()) return false;
    domain.resize(domainSize);
  }
}

OwnerRead ReadFileOwner(const std::string& fileName, std::string& domain, std::string& account,
                        std::string& ownerSid, SidForm form, DWORD& refusal) {
  ownerSid.clear();
  // The buffers live for this call alone, so they are released on every way
  // out of it.
  alignas(8) std::array<BYTE, kDescriptorSize> descriptor;
  std::array<char, kNameCapacity> accountName;
  std::array<char, kNameCapacity> domainName;

  DWORD needed = 0;
  // A name such as aux.txt is read from the entry, not from the device that
  // the name would reach.
  if (!TvxGetFileSecurityA(fileName.c_str(), OWNER_SECURITY_INFORMATION, descriptor.data(),
                           kDescriptorSize, &needed)) {
    refusal = GetLastError();
    return refusal == ERROR_FILE_NOT_FOUND || refusal == ERROR_PATH_NOT_FOUND ? OwnerRead::kGone
                                                                              : OwnerRead::kRefused;
  }
  PSID owner = nullptr;
  BOOL ownerDefaulted = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor.data(), &owner, &ownerDefaulted)) {
    return OwnerRead::kUnnamed;
  }
  if (form == SidForm::kAlways) PutSidString(owner, ownerSid);

  DWORD accountCapacity = kNameCapacity;
  DWORD domainCapacity = kNameCapacity;
  SID_NAME_USE use{};
  if (!TvxLookupAccountSidA(nullptr, owner, accountName.data(), &accountCapacity, domainName.data(),
                            &domainCapacity, &use)) {
    if (form == SidForm::kWithoutName) PutSidString(owner, ownerSid);
    return OwnerRead::kUnnamed;
  }
  domain.assign(domainName.data());
  account.assign(accountName.data());
  return OwnerRead::kNamed;
}

namespace {

bool ReadsName(const std::string& fileName, std::string& domain, std::string& account,
               std::string& ownerSid, SidForm form) {
  DWORD refusal = 0;
  return ReadFileOwner(fileName, domain, account, ownerSid, form, refusal) == OwnerRead::kNamed;
}

}  // namespace

bool GetFileOwner(const std::string& fileName, std::string& domain, std::string& account) {
  std::string ownerSid;
  return ReadsName(fileName, domain, account, ownerSid, SidForm::kNever);
}

bool GetFileOwner(const std::string& fileName, std::string& domain, std::string& account,
                  std::string& ownerSid) {
  return ReadsName(fileName, domain, account, ownerSid, SidForm::kAlways);
}

bool GetFileOwnerOrSid(const std::string& fileName, std::string& domain, std::string& account,
                       std::string& ownerSid) {
  return ReadsName(fileName, domain, account, ownerSid, SidForm::kWithoutName);
}

}  // namespace Security
