// Account lookups on Windows, cached for the run.
//
// A SID that the local system cannot resolve may cost a round trip to a
// domain controller on every lookup; a scan asks for the same few owners
// over and over. tarvex looks accounts up through this cache, which keeps
// the call's contract: the same results, sizes and error codes as the
// system's own call, hits and misses alike.

#include <cstring>
#include <map>
#include <string>

#include "win32/TvxCalls.h"

namespace {

struct Lookup {
  DWORD error = ERROR_SUCCESS;  // the system's answer for a miss
  std::string name;
  std::string domain;
  SID_NAME_USE use{};
};

// Asks the system with buffers that grow to whatever size it says it needs.
Lookup LookUp(PSID sid) {
  Lookup result;
  DWORD nameSize = 256;
  DWORD domainSize = 256;
  for (;;) {
    std::string name(nameSize, '\0');
    std::string domain(domainSize, '\0');
    if (LookupAccountSidA(nullptr, sid, name.data(), &nameSize, domain.data(), &domainSize,
                          &result.use)) {
      result.name.assign(name.c_str());
      result.domain.assign(domain.c_str());
      return result;
    }
    DWORD error = GetLastError();
    // On this error the call has left the sizes it needs in nameSize and domainSize, which the
    // next pass allocates.
    if (error != ERROR_INSUFFICIENT_BUFFER) {
      result.error = error;
      return result;
    }
  }
}

// Strictly less, to leave room for the NUL: 3 bytes of text need a capacity of 4.
bool Fits(const std::string& text, DWORD capacity) { return text.size() < capacity; }

}  // namespace

BOOL WINAPI TvxLookupAccountSidA(LPCSTR systemName, PSID sid, LPSTR name, LPDWORD nameSize,
                                 LPSTR domainName, LPDWORD domainSize, PSID_NAME_USE use) {
  if (systemName != nullptr || !IsValidSid(sid)) {
    return LookupAccountSidA(systemName, sid, name, nameSize, domainName, domainSize, use);
  }
  static std::map<std::string, Lookup> cache;
  std::string key(static_cast<const char*>(sid), GetLengthSid(sid));
  auto found = cache.find(key);
  if (found == cache.end()) found = cache.emplace(std::move(key), LookUp(sid)).first;
  const Lookup& lookup = found->second;

  if (lookup.error != ERROR_SUCCESS) {
    SetLastError(lookup.error);
    return FALSE;
  }
  if (!Fits(lookup.name, *nameSize) || !Fits(lookup.domain, *domainSize)) {
    *nameSize = static_cast<DWORD>(lookup.name.size() + 1);
    *domainSize = static_cast<DWORD>(lookup.domain.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(name, lookup.name.c_str(), lookup.name.size() + 1);
  std::memcpy(domainName, lookup.domain.c_str(), lookup.domain.size() + 1);
  *nameSize = static_cast<DWORD>(lookup.name.size());
  *domainSize = static_cast<DWORD>(lookup.domain.size());
  *use = lookup.use;
  return TRUE;
}
