// The setup folder as the setup program gives it on its command line: "-c" followed by the setup
// file, in double quotes or not, of which the folder (up to and with its last backslash) counts.
#include <string.h>

#include "process_local.h"
#include "uninstall_helper/helper.h"

namespace rmvkit {

namespace {

const CHAR kSetupSwitch[] = "-c";

// The number of bytes of `text` up to and including its last backslash, 0 when it has none. The
// search goes by characters of the ANSI code page, where a backslash byte may be the second half
// of a double-byte character.
int BytesThroughLastBackslash(LPCSTR text) {
  WCHAR wide[kSetupFolderChars + 1];
  const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, kSetupFolderChars + 1);
  int last = -1;
  for (int i = 0; i < length && wide[i]; ++i)
    if (wide[i] == WSTR('\\')) last = i;
  if (last < 0) return 0;
  return WideCharToMultiByte(CP_ACP, 0, wide, last + 1, nullptr, 0, nullptr, nullptr);
}

}  // namespace

void SetupFolderFromCommandLine(LPCSTR command_line, LPSTR folder) {
  folder[0] = '\0';
  LPCSTR found = command_line ? strstr(command_line, kSetupSwitch) : nullptr;
  if (!found) return;
  LPCSTR path = found + lstrlenA(kSetupSwitch);
  if (*path == '"') ++path;
  lstrcpynA(folder, path, kSetupFolderChars + 1);
  const int length = lstrlenA(folder);
  if (length > 0 && folder[length - 1] == '"') folder[length - 1] = '\0';
  folder[BytesThroughLastBackslash(folder)] = '\0';
}

}  // namespace rmvkit
