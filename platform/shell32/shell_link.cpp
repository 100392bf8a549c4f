#include "shell32/shell_link.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "utf.h"

namespace ambrix::shell32 {

namespace {

// ---- the file format --------------------------------------------------------------------------
constexpr DWORD kHeaderSize = 0x4C;
constexpr DWORD kHasLinkTargetIdList = 0x1;
constexpr DWORD kHasLinkInfo = 0x2;
constexpr DWORD kHasName = 0x4;
constexpr DWORD kHasRelativePath = 0x8;
constexpr DWORD kHasWorkingDir = 0x10;
constexpr DWORD kHasArguments = 0x20;
constexpr DWORD kHasIconLocation = 0x40;
constexpr DWORD kIsUnicode = 0x80;

constexpr DWORD kLinkInfoHeaderSize = 0x1C;
constexpr DWORD kVolumeIdAndLocalBasePath = 0x1;
constexpr DWORD kVolumeIdHeaderSize = 0x10;
constexpr DWORD kDriveFixed = 3;
constexpr DWORD kVolumeSerial = 0x1A2B3C4D;

// The show commands a link records; any other is read and written as SW_SHOWNORMAL.
int recorded_show_command(int show) { return show == 3 || show == 7 ? show : 1; }

class Writer {
 public:
  explicit Writer(std::vector<BYTE>& bytes) : bytes_(bytes) {}
  void u16(WORD value) { raw(&value, sizeof value); }
  void u32(DWORD value) { raw(&value, sizeof value); }
  void raw(const void* data, size_t size) {
    const auto* p = static_cast<const BYTE*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
  }
  void ansi(const std::string& text) { raw(text.c_str(), text.size() + 1); }
  // A StringData entry: a count of UTF-16 units and the units, without a terminator.
  bool counted(const std::string& text) {
    const std::u16string wide = text::utf8_to_utf16(text);
    if (wide.size() > 0xFFFF) return false;
    u16(static_cast<WORD>(wide.size()));
    raw(wide.data(), wide.size() * sizeof(char16_t));
    return true;
  }
  size_t size() const { return bytes_.size(); }
  void patch_u32(size_t at, DWORD value) { std::memcpy(bytes_.data() + at, &value, sizeof value); }

 private:
  std::vector<BYTE>& bytes_;
};

// Reads little-endian values, failing (and staying failed) past the end.
class Reader {
 public:
  explicit Reader(const std::vector<BYTE>& bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  size_t at() const { return at_; }
  bool skip(size_t count) {
    if (!ok_ || count > bytes_.size() - at_) return ok_ = false;
    at_ += count;
    return true;
  }
  template <class T>
  T get() {
    T value{};
    if (skip(sizeof value)) std::memcpy(&value, bytes_.data() + at_ - sizeof value, sizeof value);
    return value;
  }
  // A StringData entry in UTF-16 or in the ANSI code page.
  std::string counted(bool unicode) {
    const WORD count = get<WORD>();
    const size_t start = at_;
    if (!skip(static_cast<size_t>(count) * (unicode ? 2 : 1))) return {};
    if (!unicode) return std::string(reinterpret_cast<const char*>(bytes_.data() + start), count);
    std::u16string wide(count, u'\0');
    std::memcpy(wide.data(), bytes_.data() + start, count * sizeof(char16_t));
    return text::utf16_to_utf8(wide);
  }

 private:
  const std::vector<BYTE>& bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

// A NUL-terminated ANSI string at `offset` inside the `size` bytes starting at `base`.
bool string_in(const std::vector<BYTE>& bytes, size_t base, DWORD size, DWORD offset, std::string& text) {
  if (offset >= size) return false;
  const char* start = reinterpret_cast<const char*>(bytes.data() + base + offset);
  const size_t length = strnlen(start, size - offset);
  if (length == size - offset) return false;
  text.assign(start, length);
  return true;
}

void write_link_info(Writer& out, const std::string& path) {
  const size_t start = out.size();
  const DWORD volume_id_size = kVolumeIdHeaderSize + 1;  // an empty volume label
  const DWORD base_path_offset = kLinkInfoHeaderSize + volume_id_size;
  const DWORD suffix_offset = base_path_offset + static_cast<DWORD>(path.size() + 1);
  out.u32(0);  // LinkInfoSize, patched below
  out.u32(kLinkInfoHeaderSize);
  out.u32(kVolumeIdAndLocalBasePath);
  out.u32(kLinkInfoHeaderSize);  // VolumeIDOffset
  out.u32(base_path_offset);
  out.u32(0);  // CommonNetworkRelativeLinkOffset
  out.u32(suffix_offset);
  out.u32(volume_id_size);
  out.u32(kDriveFixed);
  out.u32(kVolumeSerial);
  out.u32(kVolumeIdHeaderSize);  // VolumeLabelOffset
  out.ansi("");
  out.ansi(path);
  out.ansi("");  // CommonPathSuffix
  out.patch_u32(start, static_cast<DWORD>(out.size() - start));
}

bool read_link_info(const std::vector<BYTE>& bytes, Reader& in, std::string& path) {
  const size_t start = in.at();
  const DWORD size = in.get<DWORD>();
  const DWORD header_size = in.get<DWORD>();
  const DWORD flags = in.get<DWORD>();
  in.get<DWORD>();  // VolumeIDOffset
  const DWORD base_path_offset = in.get<DWORD>();
  in.get<DWORD>();  // CommonNetworkRelativeLinkOffset
  const DWORD suffix_offset = in.get<DWORD>();
  if (!in.ok() || size < kLinkInfoHeaderSize || header_size < kLinkInfoHeaderSize || size > bytes.size() - start)
    return false;
  if (flags & kVolumeIdAndLocalBasePath) {
    std::string base, suffix;
    if (!string_in(bytes, start, size, base_path_offset, base)) return false;
    if (suffix_offset && !string_in(bytes, start, size, suffix_offset, suffix)) return false;
    path = base + suffix;
  }
  return in.skip(size - (in.at() - start));
}

}  // namespace

bool encode_link(const LinkData& link, std::vector<BYTE>& bytes) {
  bytes.clear();
  Writer out(bytes);
  DWORD flags = kIsUnicode;
  if (!link.path.empty()) flags |= kHasLinkInfo;
  if (!link.description.empty()) flags |= kHasName;
  if (!link.working_directory.empty()) flags |= kHasWorkingDir;
  if (!link.arguments.empty()) flags |= kHasArguments;
  if (!link.icon_path.empty()) flags |= kHasIconLocation;
  out.u32(kHeaderSize);
  out.raw(&CLSID_ShellLink, sizeof(CLSID));
  out.u32(flags);
  out.u32(link.attributes);
  out.raw(&link.created, sizeof(FILETIME));
  out.raw(&link.accessed, sizeof(FILETIME));
  out.raw(&link.written, sizeof(FILETIME));
  out.u32(link.size);
  out.u32(static_cast<DWORD>(link.icon_index));
  out.u32(static_cast<DWORD>(recorded_show_command(link.show_command)));
  out.u16(link.hotkey);
  out.u16(0);
  out.u32(0);
  out.u32(0);
  if (flags & kHasLinkInfo) write_link_info(out, link.path);
  if ((flags & kHasName) && !out.counted(link.description)) return false;
  if ((flags & kHasWorkingDir) && !out.counted(link.working_directory)) return false;
  if ((flags & kHasArguments) && !out.counted(link.arguments)) return false;
  if ((flags & kHasIconLocation) && !out.counted(link.icon_path)) return false;
  out.u32(0);  // the terminal block of the extra data
  return true;
}

bool decode_link(const std::vector<BYTE>& bytes, LinkData& link) {
  Reader in(bytes);
  link = LinkData{};
  if (in.get<DWORD>() != kHeaderSize) return false;
  const CLSID clsid = in.get<CLSID>();
  if (!in.ok() || clsid != CLSID_ShellLink) return false;
  const DWORD flags = in.get<DWORD>();
  link.attributes = in.get<DWORD>();
  link.created = in.get<FILETIME>();
  link.accessed = in.get<FILETIME>();
  link.written = in.get<FILETIME>();
  link.size = in.get<DWORD>();
  link.icon_index = static_cast<int>(in.get<DWORD>());
  link.show_command = recorded_show_command(static_cast<int>(in.get<DWORD>()));
  link.hotkey = in.get<WORD>();
  in.skip(2 + 4 + 4);
  if (flags & kHasLinkTargetIdList) in.skip(in.get<WORD>());
  if ((flags & kHasLinkInfo) && !read_link_info(bytes, in, link.path)) return false;
  const bool unicode = (flags & kIsUnicode) != 0;
  if (flags & kHasName) link.description = in.counted(unicode);
  if (flags & kHasRelativePath) in.counted(unicode);
  if (flags & kHasWorkingDir) link.working_directory = in.counted(unicode);
  if (flags & kHasArguments) link.arguments = in.counted(unicode);
  if (flags & kHasIconLocation) link.icon_path = in.counted(unicode);
  return in.ok();
}

// ---- the object -------------------------------------------------------------------------------

namespace {

// Copies `text` into the caller's buffer of `cch` characters, cut to fit with its NUL.
HRESULT copy_out(const std::string& text, LPSTR buffer, int cch) {
  if (!buffer || cch <= 0) return E_INVALIDARG;
  const size_t count = std::min(text.size(), static_cast<size_t>(cch) - 1);
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return S_OK;
}

std::u16string wide_string(LPCOLESTR text) {
  std::u16string result;
  while (*text) result.push_back(*text++);
  return result;
}

HRESULT last_error_result() {
  const DWORD error = GetLastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

HRESULT ShellLink::QueryInterface(REFIID riid, void** ppv) {
  return query(riid, ppv,
               {{&IID_IShellLinkA, static_cast<IShellLinkA*>(this)},
                {&IID_IPersistFile, static_cast<IPersistFile*>(this)},
                {&IID_IPersist, static_cast<IPersistFile*>(this)}});
}

HRESULT ShellLink::set_text(std::string& field, LPCSTR text) {
  field = text ? text : "";
  dirty_ = true;
  return S_OK;
}

HRESULT ShellLink::GetPath(LPSTR pszFile, int cch, WIN32_FIND_DATAA* pfd, DWORD fFlags) {
  (void)fFlags;
  if (pfd) {
    std::memset(pfd, 0, sizeof *pfd);
    if (!link_.path.empty()) {
      pfd->dwFileAttributes = link_.attributes;
      pfd->ftCreationTime = link_.created;
      pfd->ftLastAccessTime = link_.accessed;
      pfd->ftLastWriteTime = link_.written;
      pfd->nFileSizeLow = link_.size;
      const size_t slash = link_.path.rfind('\\');
      copy_out(slash == std::string::npos ? link_.path : link_.path.substr(slash + 1), pfd->cFileName,
               MAX_PATH);
    }
  }
  const HRESULT hr = copy_out(link_.path, pszFile, cch);
  if (FAILED(hr)) return hr;
  return link_.path.empty() ? S_FALSE : S_OK;
}

HRESULT ShellLink::GetIDList(struct _ITEMIDLIST** ppidl) {
  if (ppidl) *ppidl = nullptr;
  return E_NOTIMPL;
}
HRESULT ShellLink::SetIDList(const struct _ITEMIDLIST*) { return E_NOTIMPL; }

HRESULT ShellLink::GetDescription(LPSTR pszName, int cch) { return copy_out(link_.description, pszName, cch); }
HRESULT ShellLink::SetDescription(LPCSTR pszName) { return set_text(link_.description, pszName); }
HRESULT ShellLink::GetWorkingDirectory(LPSTR pszDir, int cch) {
  return copy_out(link_.working_directory, pszDir, cch);
}
HRESULT ShellLink::SetWorkingDirectory(LPCSTR pszDir) { return set_text(link_.working_directory, pszDir); }
HRESULT ShellLink::GetArguments(LPSTR pszArgs, int cch) { return copy_out(link_.arguments, pszArgs, cch); }
HRESULT ShellLink::SetArguments(LPCSTR pszArgs) { return set_text(link_.arguments, pszArgs); }

HRESULT ShellLink::GetHotkey(WORD* pwHotkey) {
  if (!pwHotkey) return E_INVALIDARG;
  *pwHotkey = link_.hotkey;
  return S_OK;
}
HRESULT ShellLink::SetHotkey(WORD wHotkey) {
  link_.hotkey = wHotkey;
  dirty_ = true;
  return S_OK;
}

HRESULT ShellLink::GetShowCmd(int* piShowCmd) {
  if (!piShowCmd) return E_INVALIDARG;
  *piShowCmd = link_.show_command;
  return S_OK;
}
HRESULT ShellLink::SetShowCmd(int iShowCmd) {
  link_.show_command = iShowCmd;
  dirty_ = true;
  return S_OK;
}

HRESULT ShellLink::GetIconLocation(LPSTR pszIconPath, int cch, int* piIcon) {
  if (!piIcon) return E_INVALIDARG;
  *piIcon = link_.icon_index;
  return copy_out(link_.icon_path, pszIconPath, cch);
}
HRESULT ShellLink::SetIconLocation(LPCSTR pszIconPath, int iIcon) {
  link_.icon_index = iIcon;
  return set_text(link_.icon_path, pszIconPath);
}

HRESULT ShellLink::SetRelativePath(LPCSTR, DWORD) { return E_NOTIMPL; }
HRESULT ShellLink::Resolve(HWND, DWORD) { return E_NOTIMPL; }

// The target's attributes, times and size are taken now, as the header records them.
HRESULT ShellLink::SetPath(LPCSTR pszFile) {
  if (!pszFile) return E_INVALIDARG;
  link_.path = pszFile;
  link_.attributes = 0;
  link_.created = link_.accessed = link_.written = FILETIME{};
  link_.size = 0;
  WIN32_FIND_DATAA found;
  HANDLE search = link_.path.empty() ? INVALID_HANDLE_VALUE : FindFirstFileA(link_.path.c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    link_.attributes = found.dwFileAttributes;
    link_.created = found.ftCreationTime;
    link_.accessed = found.ftLastAccessTime;
    link_.written = found.ftLastWriteTime;
    link_.size = found.nFileSizeLow;
  }
  dirty_ = true;
  return S_OK;
}

HRESULT ShellLink::GetClassID(CLSID* pClassID) {
  if (!pClassID) return E_POINTER;
  *pClassID = CLSID_ShellLink;
  return S_OK;
}

HRESULT ShellLink::IsDirty() { return dirty_ ? S_OK : S_FALSE; }

HRESULT ShellLink::Load(LPCOLESTR pszFileName, DWORD dwMode) {
  (void)dwMode;
  if (!pszFileName) return E_INVALIDARG;
  const std::u16string name = wide_string(pszFileName);
  HANDLE file = CreateFileA(text::utf16_to_utf8(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error_result();
  std::vector<BYTE> bytes(GetFileSize(file, nullptr));
  DWORD read = 0;
  const BOOL ok = bytes.empty() || ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  const HRESULT read_error = ok ? S_OK : last_error_result();
  CloseHandle(file);
  if (FAILED(read_error)) return read_error;
  bytes.resize(read);
  LinkData loaded;
  if (!decode_link(bytes, loaded)) return E_FAIL;
  link_ = loaded;
  current_file_ = name;
  dirty_ = false;
  return S_OK;
}

HRESULT ShellLink::Save(LPCOLESTR pszFileName, BOOL fRemember) {
  if (!pszFileName && current_file_.empty()) return E_INVALIDARG;
  const std::u16string name = pszFileName ? wide_string(pszFileName) : current_file_;
  std::vector<BYTE> bytes;
  if (!encode_link(link_, bytes)) return E_INVALIDARG;
  const std::string path = text::utf16_to_utf8(name);
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error_result();
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  const HRESULT write_error = ok && written == bytes.size() ? S_OK : last_error_result();
  CloseHandle(file);
  if (FAILED(write_error)) return write_error;
  if (!pszFileName || fRemember) {
    current_file_ = name;
    dirty_ = false;
  }
  return S_OK;
}

HRESULT ShellLink::SaveCompleted(LPCOLESTR) { return S_OK; }

// Without a file of its own the link answers with the default prompt, as the interface asks.
HRESULT ShellLink::GetCurFile(LPOLESTR* ppszFileName) {
  if (!ppszFileName) return E_POINTER;
  const std::u16string name = current_file_.empty() ? std::u16string(u"*.lnk") : current_file_;
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
  *ppszFileName = copy;
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, name.c_str(), (name.size() + 1) * sizeof(OLECHAR));
  return current_file_.empty() ? S_FALSE : S_OK;
}

}  // namespace ambrix::shell32
