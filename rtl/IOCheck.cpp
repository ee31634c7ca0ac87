#include "rtl/IOCheck.h"

#include "rtl/Exceptions.h"

namespace rtl {

namespace {
DWORD pendingInOutError = 0;
std::string pendingSystemWords;
}  // namespace

void SetInOutRes(DWORD code, std::string systemWords) {
  if (pendingInOutError != 0) return;
  pendingInOutError = code;
  pendingSystemWords = std::move(systemWords);
}

DWORD InOutRes() { return pendingInOutError; }

DWORD IOResult() {
  DWORD code = pendingInOutError;
  pendingInOutError = 0;
  pendingSystemWords.clear();
  return code;
}

void IOCheck() {
  if (pendingInOutError == 0) return;
  DWORD code = pendingInOutError;
  std::string systemWords = std::move(pendingSystemWords);
  pendingInOutError = 0;
  pendingSystemWords.clear();
  throw EInOutError(code, TVX_RETURN_ADDRESS(), systemWords);
}

}  // namespace rtl
