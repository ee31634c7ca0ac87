// The owner of a file or directory.
#pragma once

#include <string>

#include "win32/Win32.h"

namespace Security {

/// What reading an entry's owner came to.
enum class OwnerRead {
  kNamed,    // the owner, with its names here: domain and account are set
  kUnnamed,  // the owner, but no name for it (an orphan's; or its lookup failed)
  kGone,     // the entry no longer exists
  kRefused,  // its security descriptor could not be read for another reason
};

/// When the owner's SID is put in its string form: formatting it costs an
/// allocation an entry, for a walk that names no SID.
enum class SidForm { kNever, kAlways, kWithoutName };

/// Reads the owner of the entry from its security descriptor and resolves it
/// on the local system. True: domain and account are set to the names found.
/// False (the entry cannot be found or its security read, its descriptor
/// exceeds 1024 bytes, the owner has no name here, or a name does not fit
/// 1024 characters): neither is touched. A name without a directory part is
/// taken relative to the current directory.
bool GetFileOwner(const std::string& fileName, std::string& domain, std::string& account);

/// As above, and `ownerSid` is set to the owner's SID in its string form
/// ("S-1-5-21-…") once the descriptor's owner is read, also when it has no
/// name here, as an orphaned file's; else it is left empty.
bool GetFileOwner(const std::string& fileName, std::string& domain, std::string& account,
                  std::string& ownerSid);

/// As the first, and when the owner has no name here (an orphaned file's),
/// `ownerSid` is set to its SID in its string form; else it is left empty.
/// The SID is formatted only for such an owner.
bool GetFileOwnerOrSid(const std::string& fileName, std::string& domain, std::string& account,
                       std::string& ownerSid);

/// Reads the owner as GetFileOwner does and tells what came of it: the
/// domain and account only with kNamed; the SID's string form in `ownerSid`
/// as `form` asks (as GetFileOwner with a SID for kAlways, GetFileOwnerOrSid
/// for kWithoutName), else it is left empty; with kRefused the system's
/// error code in `refusal`.
OwnerRead ReadFileOwner(const std::string& fileName, std::string& domain, std::string& account,
                        std::string& ownerSid, SidForm form, DWORD& refusal);

/// Whether the local system knows an account of this name, without regard
/// to the case of its letters, as the system compares account names.
bool AccountExists(const std::string& name);

}  // namespace Security
