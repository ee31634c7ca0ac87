// Users as Windows SIDs: the owner of a file, in a security descriptor, and
// the lookup between a SID and its account's name, either way.
//
// A POSIX owner is a uid. It travels as the SID S-1-22-1-<uid>, the form
// that Samba and Windows give to Unix users, inside a self-relative security
// descriptor that holds the owner only. All fields are written and read with
// memcpy in host byte order: only this file builds and reads them, and the
// buffer that callers pass need not be aligned.

#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "win32/posix/DescriptorCache.h"
#include "win32/posix/Errors.h"
#include "win32/posix/Walk.h"
#include "win32/posix/Windows.h"

namespace {

static_assert(sizeof(uid_t) <= sizeof(DWORD), "a uid fits a sub-authority");

// Self-relative descriptor: Revision, Sbz1, Control, then the offsets of
// owner, group, SACL and DACL from the descriptor's start.
constexpr BYTE kDescriptorRevision = 1;
constexpr WORD kSelfRelative = 0x8000;
constexpr WORD kOwnerDefaulted = 0x0001;
constexpr std::size_t kControlAt = 2;
constexpr std::size_t kOwnerOffsetAt = 4;
constexpr std::size_t kDescriptorSize = 20;

// SID: Revision, SubAuthorityCount, IdentifierAuthority[6], SubAuthority[].
constexpr BYTE kSidRevision = 1;
constexpr BYTE kMaxSubAuthorities = 15;
constexpr BYTE kUnixAuthority[6] = {0, 0, 0, 0, 0, 22};
constexpr DWORD kUnixUsers = 1;
constexpr std::size_t kAuthorityAt = 2;
constexpr std::size_t kSubAuthorityAt = 8;
constexpr std::size_t kUserSidSize = kSubAuthorityAt + 2 * sizeof(DWORD);

// Name lookups can need far more room than sysconf suggests (long group
// lists from a directory service), but not without bound.
constexpr std::size_t kLargestPasswdBuffer = std::size_t{1} << 20;

template <typename T>
void Put(BYTE* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

template <typename T>
T Get(const BYTE* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void WriteUserSid(BYTE* sid, uid_t uid) {
  sid[0] = kSidRevision;
  sid[1] = 2;
  std::memcpy(sid + kAuthorityAt, kUnixAuthority, sizeof kUnixAuthority);
  Put<DWORD>(sid + kSubAuthorityAt, kUnixUsers);
  Put<DWORD>(sid + kSubAuthorityAt + sizeof(DWORD), static_cast<DWORD>(uid));
}

// Writes the descriptor, with S-1-22-1-`uid` as its owner when `withOwner`.
void WriteDescriptor(BYTE* descriptor, bool withOwner, uid_t uid) {
  std::memset(descriptor, 0, kDescriptorSize);
  descriptor[0] = kDescriptorRevision;
  Put<WORD>(descriptor + kControlAt, kSelfRelative);
  if (!withOwner) return;
  Put<DWORD>(descriptor + kOwnerOffsetAt, static_cast<DWORD>(kDescriptorSize));
  WriteUserSid(descriptor + kDescriptorSize, uid);
}

// ERROR_SUCCESS with the uid of a Unix user SID; ERROR_INVALID_SID for bytes
// that are no SID; ERROR_NONE_MAPPED for a well-formed SID of anything else,
// which no POSIX account answers to.
DWORD ReadUserSid(const BYTE* sid, uid_t* uid) {
  if (sid[0] != kSidRevision || sid[1] > kMaxSubAuthorities) return ERROR_INVALID_SID;
  if (sid[1] != 2 || std::memcmp(sid + kAuthorityAt, kUnixAuthority, sizeof kUnixAuthority) != 0 ||
      Get<DWORD>(sid + kSubAuthorityAt) != kUnixUsers) {
    return ERROR_NONE_MAPPED;
  }
  *uid = static_cast<uid_t>(Get<DWORD>(sid + kSubAuthorityAt + sizeof(DWORD)));
  return ERROR_SUCCESS;
}

// The errors with which getpwuid_r may say that the uid has no entry.
bool MeansNoEntry(int error) {
  return error == 0 || error == ENOENT || error == ESRCH || error == EBADF || error == EPERM;
}

// One lookup in the user database, `lookup` being getpwuid_r or getpwnam_r
// bound to its key: true with `found` called on the entry, or not called
// when there is none; false (last error set) when the lookup itself failed
// and may succeed later.
template <typename Lookup, typename Found>
bool QueryUser(const Lookup& lookup, const Found& found) {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  for (;;) {
    passwd entry;
    passwd* result = nullptr;
    const int error = lookup(&entry, buffer.data(), buffer.size(), &result);
    if (result != nullptr) {
      found(entry);
      return true;
    }
    if (error == ERANGE && buffer.size() < kLargestPasswdBuffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // The user database opens files and sockets; deep in a tree the
    // directory searches may hold every descriptor the process may have.
    if ((error == EMFILE || error == ENFILE) && Posix::ReleaseDescriptor()) continue;
    if (MeansNoEntry(error)) return true;
    SetLastError(error == ERANGE ? ERROR_NOT_ENOUGH_MEMORY : Posix::ErrorFromErrno(error));
    return false;
  }
}

// Looks `uid` up: true with `name` set, or left empty when the uid has no
// name; false (last error set) when the lookup failed.
bool QueryUserName(uid_t uid, std::optional<std::string>& name) {
  name.reset();
  return QueryUser([uid](passwd* entry, char* buffer, std::size_t size,
                         passwd** result) { return getpwuid_r(uid, entry, buffer, size, result); },
                   [&name](const passwd& entry) { name.emplace(entry.pw_name); });
}

// Looks the account name up: true with `uid` set, or left empty when no
// account bears the name; false (last error set) when the lookup failed.
bool QueryUserId(const char* name, std::optional<uid_t>& uid) {
  uid.reset();
  return QueryUser(
      [name](passwd* entry, char* buffer, std::size_t size, passwd** result) {
        return getpwnam_r(name, entry, buffer, size, result);
      },
      [&uid](const passwd& entry) { uid = entry.pw_uid; });
}

// Whether the names are the same by the lower-casing of CharLowerBuffA,
// the rule by which the program compares account names.
bool SameNameAnyCase(std::string_view name, std::string_view other) {
  if (name.size() != other.size()) return false;
  std::string lowered(name);
  std::string otherLowered(other);
  CharLowerBuffA(lowered.data(), static_cast<DWORD>(lowered.size()));
  CharLowerBuffA(otherLowered.data(), static_cast<DWORD>(otherLowered.size()));
  return lowered == otherLowered;
}

// Whether the name has another spelling by that rule, which folds A to Z
// alone: a name without those letters is found as given or not at all.
bool HasLetter(std::string_view name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// Goes over every account of the user database for one whose name is
// `name` without regard to case: true with `uid` set, or left empty when
// none is; false (last error set) when the database could not be read.
// A directory service may refuse to list its accounts, and then none is
// found this way.
bool FindUserAnyCase(std::string_view name, std::optional<uid_t>& uid) {
  uid.reset();
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  setpwent();
  int error = 0;
  for (;;) {
    passwd entry;
    passwd* result = nullptr;
    error = getpwent_r(&entry, buffer.data(), buffer.size(), &result);
    if (error == ERANGE && buffer.size() < kLargestPasswdBuffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || result == nullptr) break;
    if (SameNameAnyCase(name, entry.pw_name)) {
      uid = entry.pw_uid;
      break;
    }
  }
  endpwent();
  if (uid || error == 0 || error == ENOENT) return true;
  SetLastError(error == ERANGE ? ERROR_NOT_ENOUGH_MEMORY : Posix::ErrorFromErrno(error));
  return false;
}

// Looks the account name up as Windows does, without regard to case: as
// given first, then among every account of the database.
bool QueryUserIdAnyCase(const char* name, std::optional<uid_t>& uid) {
  if (!QueryUserId(name, uid)) return false;
  if (uid || !HasLetter(name)) return true;
  return FindUserAnyCase(name, uid);
}

// The identifier authority, six bytes with the most significant first: in
// decimal up to 32 bits, as Windows writes it, in hexadecimal beyond.
void AppendAuthority(std::string& text, const BYTE* authority) {
  std::uint64_t value = 0;
  for (int i = 0; i < 6; ++i) value = value << 8 | authority[i];
  if (value <= 0xFFFFFFFFu) {
    text += std::to_string(value);
    return;
  }
  // Twelve digits, the authority's six bytes.
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  text += "0x";
  for (int shift = 44; shift >= 0; shift -= 4) text += kHexDigits[(value >> shift) & 0xF];
}

// The name of `uid`, looked up once per run, misses included: a miss walks
// every name service and costs far more than a hit. Null (last error set)
// when the lookup failed; such a failure is not remembered.
const std::optional<std::string>* UserName(uid_t uid) {
  static std::unordered_map<uid_t, std::optional<std::string>> names;
  // A tree has few owners, met over and over: the answers for recent uids
  // are kept in slots chosen by the uid's low bits and looked at before the
  // table, whose nodes never move.
  struct Recent {
    uid_t uid;
    const std::optional<std::string>* name;
  };
  static std::array<Recent, 64> recent{};
  Recent& slot = recent[uid % recent.size()];
  if (slot.name != nullptr && slot.uid == uid) return slot.name;
  auto known = names.find(uid);
  if (known == names.end()) {
    std::optional<std::string> name;
    if (!QueryUserName(uid, name)) return nullptr;
    known = names.emplace(uid, std::move(name)).first;
  }
  slot = {uid, &known->second};
  return slot.name;
}

// The domain of every account: this host, as a local Windows account is the
// machine's own.
const std::string& HostName() {
  static const std::string host = [] {
    char name[256] = {};
    // gethostname may leave a truncated name without its NUL.
    if (gethostname(name, sizeof name - 1) != 0) return std::string();
    return std::string(name);
  }();
  return host;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

// lstat, never stat or open: a symbolic link is an entry with an owner of its
// own, and a FIFO or device must not be opened just to learn who owns it.
BOOL WINAPI GetFileSecurityA(LPCSTR fileName, SECURITY_INFORMATION requested,
                             PSECURITY_DESCRIPTOR descriptor, DWORD length, LPDWORD lengthNeeded) {
  if (fileName == nullptr || lengthNeeded == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  Posix::EntryStatus entry;
  if (!Posix::TheWalk().StatEntry(fileName, entry)) {
    Posix::SetLastErrorFromErrno();
    return FALSE;
  }
  const uid_t owner = entry.owner;
  const bool withOwner = (requested & OWNER_SECURITY_INFORMATION) != 0;
  const DWORD size = static_cast<DWORD>(kDescriptorSize + (withOwner ? kUserSidSize : 0));
  *lengthNeeded = size;
  if (length < size) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (descriptor == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  WriteDescriptor(static_cast<BYTE*>(descriptor), withOwner, owner);
  return TRUE;
}

BOOL WINAPI GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID* owner,
                                       LPBOOL ownerDefaulted) {
  if (descriptor == nullptr || owner == nullptr || ownerDefaulted == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  auto* bytes = static_cast<BYTE*>(descriptor);
  const WORD control = Get<WORD>(bytes + kControlAt);
  // An absolute descriptor holds pointers; none is ever made here.
  if (bytes[0] != kDescriptorRevision || (control & kSelfRelative) == 0) {
    return Fail(ERROR_INVALID_SECURITY_DESCR);
  }
  const DWORD offset = Get<DWORD>(bytes + kOwnerOffsetAt);
  *owner = offset == 0 ? nullptr : bytes + offset;
  *ownerDefaulted = (control & kOwnerDefaulted) != 0 ? TRUE : FALSE;
  return TRUE;
}

BOOL WINAPI LookupAccountSidA(LPCSTR systemName, PSID sid, LPSTR name, LPDWORD nameSize,
                              LPSTR domainName, LPDWORD domainSize, PSID_NAME_USE use) {
  // Only this machine's accounts are known.
  if (systemName != nullptr || sid == nullptr || nameSize == nullptr || domainSize == nullptr ||
      use == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  uid_t uid;
  if (const DWORD error = ReadUserSid(static_cast<const BYTE*>(sid), &uid); error != 0) {
    return Fail(error);
  }
  const std::optional<std::string>* user;
  const std::string* domain;
  try {
    user = UserName(uid);
    domain = &HostName();
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  if (user == nullptr) return FALSE;
  if (!user->has_value()) return Fail(ERROR_NONE_MAPPED);
  const std::string& account = **user;
  if (account.size() >= *nameSize || domain->size() >= *domainSize) {
    *nameSize = static_cast<DWORD>(account.size() + 1);
    *domainSize = static_cast<DWORD>(domain->size() + 1);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  if (name == nullptr || domainName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::memcpy(name, account.c_str(), account.size() + 1);
  std::memcpy(domainName, domain->c_str(), domain->size() + 1);
  *nameSize = static_cast<DWORD>(account.size());
  *domainSize = static_cast<DWORD>(domain->size());
  *use = SidTypeUser;
  return TRUE;
}

// LookupAccountSidA keeps the names it found for the run already (UserName).
BOOL WINAPI TvxLookupAccountSidA(LPCSTR systemName, PSID sid, LPSTR name, LPDWORD nameSize,
                                 LPSTR domainName, LPDWORD domainSize, PSID_NAME_USE use) {
  return LookupAccountSidA(systemName, sid, name, nameSize, domainName, domainSize, use);
}

BOOL WINAPI LookupAccountNameA(LPCSTR systemName, LPCSTR accountName, PSID sid, LPDWORD sidSize,
                               LPSTR domainName, LPDWORD domainSize, PSID_NAME_USE use) {
  // Only this machine's accounts are known, by their names in any case of
  // the letters A to Z, as Windows knows accounts.
  if (systemName != nullptr || accountName == nullptr || sidSize == nullptr ||
      domainSize == nullptr || use == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  std::optional<uid_t> uid;
  const std::string* domain;
  try {
    if (!QueryUserIdAnyCase(accountName, uid)) return FALSE;
    domain = &HostName();
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  if (!uid) return Fail(ERROR_NONE_MAPPED);
  if (*sidSize < kUserSidSize || domain->size() >= *domainSize) {
    *sidSize = static_cast<DWORD>(kUserSidSize);
    *domainSize = static_cast<DWORD>(domain->size() + 1);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  if (sid == nullptr || domainName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  WriteUserSid(static_cast<BYTE*>(sid), *uid);
  std::memcpy(domainName, domain->c_str(), domain->size() + 1);
  *sidSize = static_cast<DWORD>(kUserSidSize);
  *domainSize = static_cast<DWORD>(domain->size());
  *use = SidTypeUser;
  return TRUE;
}

BOOL WINAPI ConvertSidToStringSidA(PSID sid, LPSTR* stringSid) {
  if (sid == nullptr || stringSid == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const auto* bytes = static_cast<const BYTE*>(sid);
  if (bytes[0] != kSidRevision || bytes[1] > kMaxSubAuthorities) return Fail(ERROR_INVALID_SID);
  std::string text;
  try {
    text = "S-1-";
    AppendAuthority(text, bytes + kAuthorityAt);
    for (BYTE i = 0; i < bytes[1]; ++i) {
      text += '-';
      text += std::to_string(Get<DWORD>(bytes + kSubAuthorityAt + i * sizeof(DWORD)));
    }
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  // LocalFree releases it, as the caller of the Windows call does.
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  std::memcpy(copy, text.c_str(), text.size() + 1);
  *stringSid = copy;
  return TRUE;
}

DWORD WINAPI GetLengthSid(PSID sid) {
  const auto* bytes = static_cast<const BYTE*>(sid);
  return static_cast<DWORD>(kSubAuthorityAt + bytes[1] * sizeof(DWORD));
}

HLOCAL WINAPI LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}
