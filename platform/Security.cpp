#include "platform/Security.h"

#include <array>

#include "win32/Win32.h"

namespace Security {

namespace {
constexpr DWORD kDescriptorSize = 1024;
constexpr DWORD kNameCapacity = 1024;
}  // namespace

bool GetFileOwner(const std::string& fileName, std::string& domain, std::string& account) {
  // The buffers live for this call alone, so they are released on every way
  // out of it.
  alignas(8) std::array<BYTE, kDescriptorSize> descriptor;
  std::array<char, kNameCapacity> accountName;
  std::array<char, kNameCapacity> domainName;

  DWORD needed = 0;
  if (!GetFileSecurityA(fileName.c_str(), OWNER_SECURITY_INFORMATION, descriptor.data(),
                        kDescriptorSize, &needed)) {
    return false;
  }
  PSID owner = nullptr;
  BOOL ownerDefaulted = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor.data(), &owner, &ownerDefaulted)) return false;

  DWORD accountCapacity = kNameCapacity;
  DWORD domainCapacity = kNameCapacity;
  SID_NAME_USE use{};
  if (!CachedLookupAccountSidA(nullptr, owner, accountName.data(), &accountCapacity,
                               domainName.data(), &domainCapacity, &use)) {
    return false;
  }
  domain.assign(domainName.data());
  account.assign(accountName.data());
  return true;
}

}  // namespace Security
