// The product as its setup lays it on a machine: the folder, the files of each feature, the
// services and the keys. The setup program reads its files from the media folder beside it.
#pragma once

#include <span>
#include <string>

namespace ambrix::notebook {

inline constexpr const char* kProductName = "QUILMET Ambrix 3";
inline constexpr const char* kProductFolder = "C:\\Program Files\\Quilmet\\QXE3";
inline constexpr const char* kMakerFolder = "C:\\Program Files\\Quilmet";
// The setup folder: setup.exe, the uninstall helper, the service list, and the files to copy.
inline constexpr const char* kSetupFolder = "C:\\Setup";
inline constexpr const char* kSetupMediaFolder = "C:\\Setup\\Files";

// Registry keys (driver-style paths) and names the setup writes.
inline constexpr const char* kInstallationKey = "HKLM\\SOFTWARE\\Quilmet\\QXE3";
inline constexpr const char* kMakerKey = "HKLM\\SOFTWARE\\Quilmet";
inline constexpr const char* kDisplayKeeperKey = "HKLM\\SOFTWARE\\Quilmet\\QXERzCtl";
inline constexpr const char* kDisplayProfilesKey = "HKLM\\SOFTWARE\\Quilmet\\QXERzCtl\\Profiles";
inline constexpr const char* kRunKey = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kControlPanelDontLoad =
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\don't load";
inline constexpr const char* kDockServiceName = "QXESRV";
inline constexpr const char* kDockServiceParameters = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\QXESRV\\Parameter";
inline constexpr const char* kSwapbayServiceName = "QXESWB";
inline constexpr const char* kSwapbayParameters = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Qxeswb\\Parameter";
inline constexpr const char* kSwapbayEventSource = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\QXESWB";
// The IEEE 1394 support driver the dock service relies on, installed with it.
inline constexpr const char* kSupportDriverName = "QXEI3E";
inline constexpr const char* kSupportDriverFile = "System32\\DRIVERS\\QXEI3E.sys";

// The features a setup may install; `without FEATURE` leaves one out.
inline constexpr const char* kFeatures[] = {"dock-service", "eject-helper", "display-keeper", "swapbay",
                                            "settings-applet"};

// One file of the product: the feature it belongs to ("" for every installation), its name, and
// the folder it goes to.
struct ProductFile {
  const char* feature;
  const char* name;
  const char* folder;
};

std::span<const ProductFile> product_files();
// "FOLDER\NAME", and the copy in the media folder.
std::string installed_path(const ProductFile& file);
std::string media_path(const ProductFile& file);

// The Run value that starts a feature's program in each session at logon, if it has one.
struct RunEntry {
  const char* feature;
  const char* value;
  const char* program;
  const char* arguments;  // "" for none
};
std::span<const RunEntry> run_entries();

// The bytes a help file starts with: enough for the file to be one.
std::string help_file_bytes();

}  // namespace ambrix::notebook
