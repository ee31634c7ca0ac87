// The pending input/output error of the standard streams and directory
// changes, and the check that turns it into an EInOutError.
#pragma once

#include <string>

#include "win32/Win32.h"

namespace rtl {

/// Records a failed operation, with the system's words for it where the
/// report is to tell them. The first error stays pending until IOCheck
/// clears it; a later one does not overwrite it.
void SetInOutRes(DWORD code, std::string systemWords = {});

/// The pending error code, 0 when none is pending.
DWORD InOutRes();

/// Returns the pending error code, 0 when none is pending, and clears it:
/// for a caller that handles a failure itself rather than by an exception.
DWORD IOResult();

/// Raises EInOutError with the pending code and clears it, so that the next
/// operation starts clean. Does nothing when no error is pending. The caller
/// is recorded as the raising code.
TVX_NOINLINE void IOCheck();

}  // namespace rtl
