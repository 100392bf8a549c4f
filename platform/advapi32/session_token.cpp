/*
 * Gives a session token its default security from the TokenInfo it carries, and maps generic
 * rights through one constant table.
 */
#include "advapi32/session_token.h"

namespace ambrix {

namespace {

constexpr GENERIC_MAPPING kTokenMapping = {
    STANDARD_RIGHTS_READ | TOKEN_QUERY,
    STANDARD_RIGHTS_WRITE | TOKEN_ADJUST_PRIVILEGES | TOKEN_ADJUST_GROUPS | TOKEN_ADJUST_DEFAULT,
    STANDARD_RIGHTS_EXECUTE,
    TOKEN_ALL_ACCESS,
};

}  // namespace

SessionToken::SessionToken(TokenInfo info, DWORD session_id) : info_(std::move(info)), session_id_(session_id) {
  // The parameter has been moved from by now, so the member is read.
  set_security(info_.default_descriptor());
}

GENERIC_MAPPING SessionToken::generic_mapping() const { return kTokenMapping; }

}  // namespace ambrix
