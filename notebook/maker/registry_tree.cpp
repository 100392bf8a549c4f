#include "maker/registry_tree.h"

namespace ambrix::maker {

namespace {

// The registry nests keys at most this deep.
constexpr int kMaxKeyDepth = 512;

LONG delete_tree(HKEY parent, LPCSTR name, int depth) {
  if (depth > kMaxKeyDepth) return ERROR_BAD_PATHNAME;
  HKEY key = nullptr;
  LONG result = RegOpenKeyExA(parent, name, 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &key);
  if (result != ERROR_SUCCESS) return result;
  // Each child deleted moves the next one to index 0; a child that cannot go ends the walk.
  for (;;) {
    char child[256];
    DWORD size = sizeof child;
    result = RegEnumKeyExA(key, 0, child, &size, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result == ERROR_SUCCESS) result = delete_tree(key, child, depth + 1);
    if (result != ERROR_SUCCESS) {
      RegCloseKey(key);
      return result;
    }
  }
  RegCloseKey(key);
  return RegDeleteKeyA(parent, name);
}

}  // namespace

LONG delete_registry_tree(HKEY parent, LPCSTR name) { return delete_tree(parent, name, 0); }

}  // namespace ambrix::maker
