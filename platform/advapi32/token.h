// The access rights of a token object. A process's token (OpenProcessToken) and a session's user
// token (WTSQueryUserToken, held by the session manager) are the same kind of object, so both
// map generic rights through this one table.
#pragma once

#include <windows.h>

namespace ambrix {

inline constexpr GENERIC_MAPPING kTokenMapping = {
    STANDARD_RIGHTS_READ | TOKEN_QUERY,
    STANDARD_RIGHTS_WRITE | TOKEN_ADJUST_PRIVILEGES | TOKEN_ADJUST_GROUPS | TOKEN_ADJUST_DEFAULT,
    STANDARD_RIGHTS_EXECUTE,
    TOKEN_ALL_ACCESS,
};

}  // namespace ambrix
