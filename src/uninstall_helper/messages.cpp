// The helper's message boxes. Texts come from the library's own string table; the formats join a
// text and its details with blank lines.
#include "uninstall_helper/helper.h"
#include "uninstall_helper/resource.h"

namespace rmvkit {

namespace {

// A string-table text is far shorter; wsprintfA never stores more than 1024 characters and the NUL.
constexpr int kTextChars = 1024;
constexpr int kMessageChars = 1025;

const CHAR kTableCaption[] = " ";
const CHAR kInstallerCaption[] = "";

void LoadTableText(UINT text_id, LPSTR text) {
  if (LoadStringA(State().module, text_id, text, kTextChars + 1) <= 0) text[0] = '\0';
}

void ShowUnowned(LPCSTR text) { MessageBoxA(nullptr, text, kTableCaption, MB_OK); }

}  // namespace

void ShowTableText(UINT text_id) {
  CHAR text[kTextChars + 1];
  LoadTableText(text_id, text);
  ShowUnowned(text);
}

void ShowTableTextWithName(UINT text_id, LPCSTR name) {
  CHAR text[kTextChars + 1];
  LoadTableText(text_id, text);
  CHAR message[kMessageChars];
  wsprintfA(message, "%s\n\n%s", text, name);
  ShowUnowned(message);
}

void ShowListFailure(DWORD error, LPCSTR file_name, LPCSTR key_name) {
  CHAR text[kTextChars + 1];
  LoadTableText(IDS_SERVICE_LIST_UNREADABLE, text);
  CHAR message[kMessageChars];
  if (key_name)
    wsprintfA(message, "%d %s\n\n%s\n\n%s", static_cast<int>(error), text, file_name, key_name);
  else
    wsprintfA(message, "%d %s\n\n%s", static_cast<int>(error), text, file_name);
  ShowUnowned(message);
}

void ShowInstallerMessage(LPCSTR text) { MessageBoxA(GetFocus(), text, kInstallerCaption, MB_OK); }

}  // namespace rmvkit
