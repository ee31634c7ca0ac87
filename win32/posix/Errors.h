// Helpers shared by the POSIX implementation of the Windows calls: turning
// errno into the Windows error codes that callers test with GetLastError.
#pragma once

#include "win32/posix/Windows.h"

namespace Posix {

/// The Windows error code that stands for the errno value `error`; values
/// without a Windows counterpart become ERROR_GEN_FAILURE.
DWORD ErrorFromErrno(int error) noexcept;

/// Makes the current errno the last error.
void SetLastErrorFromErrno() noexcept;

/// Makes `error`, an errno value, the last error; FormatMessageA gives the
/// last error the words of that errno.
void SetLastErrorFromErrno(int error) noexcept;

}  // namespace Posix
