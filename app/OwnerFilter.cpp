#include "app/tarvex.h"
#include "rtl/Strings.h"

namespace tarvex {

namespace {

// A negation names its account by at most the 254 characters after its
// "~", its characters 2 to 255: tarvex has always compared a negation
// within 255 characters, so a longer one excludes the account that those
// characters name, not the one its whole text names.
constexpr std::size_t kNegatedAccountLength = 254;

// Both sides lowered by the system's rules for the ANSI code page, as the
// system compares account names: folding "a" to "z" alone left an account
// such as Ümit unnamed by /o:ümit. Where the system lowers A to Z alone (the
// POSIX layer), that is the same rule as folding a to z.
bool NamesAccount(std::string_view spec, const std::string& loweredAccount) {
  return spec.size() == loweredAccount.size() && rtl::LowerCase(spec) == loweredAccount;
}

bool IsNegated(std::string_view spec) { return !spec.empty() && spec.front() == '~'; }

// An owner answers to its account name and to its SID, which an owner
// without a name has too; `loweredSid` is empty when the SID is unknown.
bool NamesOwner(std::string_view spec, const std::string& loweredAccount,
                const std::string& loweredSid) {
  return NamesAccount(spec, loweredAccount) ||
         (!loweredSid.empty() && NamesAccount(spec, loweredSid));
}

}  // namespace

bool NamesSomeSid(const rtl::TStringList& users) {
  for (std::size_t i = 0; i < users.Count(); ++i) {
    std::string_view spec = users[i];
    if (IsNegated(spec)) spec.remove_prefix(1);
    // A SID's string form begins "S-": lowered as NamesAccount lowers.
    if (rtl::LowerCase(spec.substr(0, 2)) == "s-") return true;
  }
  return false;
}

bool OwnerMatches(std::string_view account, const rtl::TStringList& users) {
  return OwnerMatches(account, std::string_view(), users);
}

bool OwnerMatches(std::string_view account, std::string_view ownerSid,
                  const rtl::TStringList& users) {
  if (users.Count() == 0) return false;
  // The account is compared as the lookup returned it, in the ANSI code page
  // like the specifications: a round trip through the OEM code page would
  // lose most accented letters (ü became n), and such an account could never
  // be named.
  const std::string loweredAccount = rtl::LowerCase(account);
  const std::string loweredSid = rtl::LowerCase(ownerSid);
  bool negated = false;
  for (std::size_t i = 0; i < users.Count(); ++i) {
    std::string_view spec = users[i];
    if (NamesOwner(spec, loweredAccount, loweredSid)) return true;
    negated = IsNegated(spec);
    if (negated && NamesOwner(spec.substr(1, kNegatedAccountLength), loweredAccount, loweredSid)) {
      return false;
    }
  }
  return negated;
}

}  // namespace tarvex
