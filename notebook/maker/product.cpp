// The product's files and per-session programs.
#include "maker/product.h"

namespace ambrix::notebook {

namespace {

constexpr const char* kSystemFolder = "C:\\WINDOWS\\system32";

constexpr ProductFile kFiles[] = {
    {"", "qxeinst.dll", kProductFolder},
    {"dock-service", "QXESRV3.exe", kProductFolder},
    {"eject-helper", "QXEEJMD.dll", kProductFolder},
    {"eject-helper", "QXEEJME.exe", kProductFolder},
    {"display-keeper", "QXERzCtl.exe", kProductFolder},
    {"swapbay", "qxeswb32.exe", kProductFolder},
    {"settings-applet", "qxeprop.cpl", kSystemFolder},
    {"settings-applet", "qxeprpj.cpl", kSystemFolder},
    {"settings-applet", "QXESRV.HLP", kProductFolder},
};

// The dock service hears of the first logon at the console from its logon sender, which Windows
// runs in each new session; the others are per-session programs.
constexpr RunEntry kRunEntries[] = {
    {"dock-service", "QXESRV3", "QXESRV3.exe", "/Logon"},
    {"eject-helper", "QXEEJME", "QXEEJME.exe", ""},
    {"display-keeper", "QXERzCtl", "QXERzCtl.exe", "/Service"},
    {"swapbay", "qxeswb32", "qxeswb32.exe", "/Client"},
};

}  // namespace

std::span<const ProductFile> product_files() { return kFiles; }

std::string installed_path(const ProductFile& file) { return std::string(file.folder) + "\\" + file.name; }

std::string media_path(const ProductFile& file) { return std::string(kSetupMediaFolder) + "\\" + file.name; }

std::span<const RunEntry> run_entries() { return kRunEntries; }

// A WinHelp file's signature and an empty directory.
std::string help_file_bytes() { return std::string("\x3F\x5F\x03\x00", 4); }

}  // namespace ambrix::notebook
