// Account lookups on Windows, cached for the run.
//
// A SID that the local system cannot resolve may cost a round trip to a
// domain controller on every lookup; a scan asks for the same few owners
// over and over. tarvex looks accounts up through this cache, which keeps
// the call's contract: the same results, sizes and error codes as the
// system's own call, hits and misses alike.
#pragma once

#include "win32/windows/WindowsHeaders.h"

/// LookupAccountSidA, answered from the run's cache after the first lookup
/// of a SID on the local system.
BOOL WINAPI CachedLookupAccountSidA(LPCSTR systemName, PSID sid, LPSTR name, LPDWORD nameSize,
                                    LPSTR domainName, LPDWORD domainSize, PSID_NAME_USE use);
