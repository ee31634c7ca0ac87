// Account lookups on Windows, cached for the run.
//
// A SID that the local system cannot resolve may cost a round trip to a
// domain controller on every lookup; a scan asks for the same few owners
// over and over. Every call of LookupAccountSidA in tarvex goes through this
// cache, which keeps the call's contract: the same results, sizes and error
// codes as the system's own call, hits and misses alike.
#pragma once

BOOL WINAPI CachedLookupAccountSidA(LPCSTR systemName, PSID sid, LPSTR name, LPDWORD nameSize,
                                    LPSTR domainName, LPDWORD domainSize, PSID_NAME_USE use);

#define LookupAccountSidA CachedLookupAccountSidA
