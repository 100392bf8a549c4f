// The shell link object (CLSID_ShellLink): a shortcut held in memory through IShellLinkA and
// saved to or loaded from a ".lnk" file through IPersistFile, in the shell-link binary format:
// a 0x4C-byte header, a LinkInfo with the target's local path, and the Unicode strings.
#pragma once

#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "ole32/com_object.h"

namespace ambrix::shell32 {

// What a link holds, apart from where it is saved.
struct LinkData {
  std::string path;
  std::string arguments;
  std::string description;
  std::string working_directory;
  std::string icon_path;
  int icon_index = 0;
  int show_command = 1;  // SW_SHOWNORMAL
  WORD hotkey = 0;
  // The target's attributes, times and size as the header records them.
  DWORD attributes = 0;
  FILETIME created = {}, accessed = {}, written = {};
  DWORD size = 0;
};

// The file's bytes for `link`; false when a string is too long for the format.
bool encode_link(const LinkData& link, std::vector<BYTE>& bytes);
// The link in `bytes`; false when they are not a well-formed shell link.
bool decode_link(const std::vector<BYTE>& bytes, LinkData& link);

class ShellLink final : public IShellLinkA, public IPersistFile, private ComObject {
 public:
  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
  ULONG STDMETHODCALLTYPE Release() override { return release(); }

  // IShellLinkA
  HRESULT STDMETHODCALLTYPE GetPath(LPSTR pszFile, int cch, WIN32_FIND_DATAA* pfd, DWORD fFlags) override;
  HRESULT STDMETHODCALLTYPE GetIDList(struct _ITEMIDLIST** ppidl) override;
  HRESULT STDMETHODCALLTYPE SetIDList(const struct _ITEMIDLIST* pidl) override;
  HRESULT STDMETHODCALLTYPE GetDescription(LPSTR pszName, int cch) override;
  HRESULT STDMETHODCALLTYPE SetDescription(LPCSTR pszName) override;
  HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPSTR pszDir, int cch) override;
  HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR pszDir) override;
  HRESULT STDMETHODCALLTYPE GetArguments(LPSTR pszArgs, int cch) override;
  HRESULT STDMETHODCALLTYPE SetArguments(LPCSTR pszArgs) override;
  HRESULT STDMETHODCALLTYPE GetHotkey(WORD* pwHotkey) override;
  HRESULT STDMETHODCALLTYPE SetHotkey(WORD wHotkey) override;
  HRESULT STDMETHODCALLTYPE GetShowCmd(int* piShowCmd) override;
  HRESULT STDMETHODCALLTYPE SetShowCmd(int iShowCmd) override;
  HRESULT STDMETHODCALLTYPE GetIconLocation(LPSTR pszIconPath, int cch, int* piIcon) override;
  HRESULT STDMETHODCALLTYPE SetIconLocation(LPCSTR pszIconPath, int iIcon) override;
  HRESULT STDMETHODCALLTYPE SetRelativePath(LPCSTR pszPathRel, DWORD dwReserved) override;
  HRESULT STDMETHODCALLTYPE Resolve(HWND hwnd, DWORD fFlags) override;
  HRESULT STDMETHODCALLTYPE SetPath(LPCSTR pszFile) override;

  // IPersistFile
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) override;
  HRESULT STDMETHODCALLTYPE IsDirty() override;
  HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, DWORD dwMode) override;
  HRESULT STDMETHODCALLTYPE Save(LPCOLESTR pszFileName, BOOL fRemember) override;
  HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR pszFileName) override;
  HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* ppszFileName) override;

 private:
  HRESULT set_text(std::string& field, LPCSTR text);

  LinkData link_;
  std::u16string current_file_;  // empty until the link is saved or loaded with a name
  bool dirty_ = false;
};

}  // namespace ambrix::shell32
