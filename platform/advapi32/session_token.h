// SessionToken: the token WTSQueryUserToken gives, a primary token of a session's user that
// carries the session's id. CreateProcessAsUser starts a process in that session, and the shell's
// folders of that user are found through it; the session manager above makes the sessions, this
// object only remembers which one a token belongs to.
#pragma once

#include <windows.h>

#include "machine/object.h"
#include "machine/security.h"

namespace ambrix {

class SessionToken : public KernelObject {
 public:
  SessionToken(TokenInfo info, DWORD session_id);
  ObjectKind kind() const override { return ObjectKind::token; }
  const char* kind_name() const override { return "Token"; }
  GENERIC_MAPPING generic_mapping() const override;
  const TokenInfo& info() const { return info_; }
  DWORD session_id() const { return session_id_; }

 private:
  TokenInfo info_;
  DWORD session_id_;
};

}  // namespace ambrix
