// Deleting a registry key with everything below it, as the maker's programs do it with the
// registry functions (Windows XP has no call that does it in one go).
#pragma once

#include <windows.h>

namespace ambrix::maker {

// Deletes `parent`\`name` and its subtree. ERROR_SUCCESS, or the registry error that stopped it
// (keys already deleted stay deleted; a subtree deeper than the registry nests is
// ERROR_BAD_PATHNAME).
LONG delete_registry_tree(HKEY parent, LPCSTR name);

}  // namespace ambrix::maker
