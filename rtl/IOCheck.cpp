/*
 * Keeps the first unhandled error code in one process-wide variable, where 0 means none, so
 * recording 0 changes nothing.
 */
#include "rtl/IOCheck.h"

#include "rtl/Exceptions.h"

namespace rtl {

namespace {
DWORD pendingInOutError = 0;
}

void SetInOutRes(DWORD code) {
  if (pendingInOutError == 0) pendingInOutError = code;
}

DWORD InOutRes() { return pendingInOutError; }

DWORD IOResult() {
  DWORD code = pendingInOutError;
  pendingInOutError = 0;
  return code;
}

void IOCheck() {
  if (pendingInOutError == 0) return;
  DWORD code = pendingInOutError;
  // Cleared before the throw, which leaves the function.
  pendingInOutError = 0;
  throw EInOutError(code, TVX_RETURN_ADDRESS());
}

}  // namespace rtl
