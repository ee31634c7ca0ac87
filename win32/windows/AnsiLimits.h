// Requests that the ANSI calls cannot answer, made through the wide calls.
//
// tarvex works in the ANSI code page, and the ANSI calls stop short in three
// places: a search gives a name that the code page cannot represent with '?'
// or a best-fit letter, which names nothing or another entry; a path of
// MAX_PATH characters or more is refused; and a name whose last part is a
// device's (aux.txt, con, NUL.txt) reaches the device, not the entry. Each
// call here keeps the contract of the ANSI call it stands for, and differs
// only where that call falls short.
#pragma once

/// Whether `name`, as an ANSI search of the current directory gave it with
/// the short alias `alias`, fails to name its entry because the ANSI code
/// page cannot represent the entry's name. FALSE for an empty alias, and for
/// an alias that names nothing.
BOOL WINAPI TvxNameNeedsAlias(LPCSTR name, LPCSTR alias);

/// GetShortPathNameA for paths of any length: a path of MAX_PATH characters
/// or more is made full and asked for in its \\?\ form through
/// GetShortPathNameW, both ways converted with the ANSI code page.
DWORD WINAPI TvxGetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size);

/// GetFileSecurityA of the entry itself: a name whose last part is a
/// device's is read through the \\?\ form of its full path.
BOOL WINAPI TvxGetFileSecurityA(LPCSTR fileName, SECURITY_INFORMATION requested,
                                PSECURITY_DESCRIPTOR descriptor, DWORD length,
                                LPDWORD lengthNeeded);
