#include "suite_install.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "hardware/default_machine.h"
#include "machine/disk_changes.h"
#include "machine/filesystem.h"
#include "maker/maker.h"
#include "maker/setup_program.h"
#include "notebook_system.h"
#include "suite/qxeejmd.h"
#include "suite/qxeejme.h"
#include "suite/qxeprop.h"
#include "suite/qxeprpj.h"
#include "suite/qxerzctl.h"
#include "suite/qxesrv3.h"
#include "suite/qxeswb32.h"
#include "suite/rmvkit.h"
#include "xp_machine.h"

namespace ambrix::install {

namespace {

// The factory's result: what the setup changed on the drive and in the registry, and the
// firmware switch it set.
struct FactoryImage {
  DiskChanges disk;
  bool docking_service_switch = false;
};

constexpr VirtualMs kSetupLimitMs = 120'000;

void write_media_file(Machine& machine, const std::string& path, const std::string& bytes) {
  if (!machine.files().write_file(path, bytes)) throw std::runtime_error("cannot lay the setup media at " + path);
}

void place(Machine& machine, const Image& image, const std::string& media_path) {
  write_media_file(machine, media_path, image_file_bytes(image));
}

// The installer library is the maker's: the notebook's components register its image (when the
// machine has it); the media carries its file all the same.
std::string installer_library_bytes() {
  Image image;
  image.path = std::string(notebook::kProductFolder) + "\\qxeinst.dll";
  image.is_dll = true;
  return image_file_bytes(image);
}

// Each product file's image, registered on the machine where the setup puts it.
const Image* register_product_image(Machine& machine, const std::string& name) {
  if (name == "QXESRV3.exe") return &suite::register_qxesrv3(machine, true);
  if (name == "QXEEJMD.dll") return &suite::register_qxeejmd(machine, true);
  if (name == "QXEEJME.exe") return &suite::register_qxeejme(machine, true);
  if (name == "QXERzCtl.exe") return &suite::register_qxerzctl(machine, true);
  if (name == "qxeswb32.exe") return &suite::register_qxeswb32(machine, true);
  if (name == "qxeprop.cpl") return &suite::register_qxeprop(machine, true);
  if (name == "qxeprpj.cpl") return &suite::register_qxeprpj(machine, true);
  return nullptr;
}

FactoryImage run_factory(const SuiteInstallOptions& options) {
  XpMachine machine;
  lay_setup_media(machine);
  std::unique_ptr<notebook::Notebook> hardware = notebook::build_default_notebook(machine);
  auto system = std::make_unique<notebook::NotebookSystem>(machine, *hardware);
  const DiskSnapshot before = DiskSnapshot::take(machine);
  std::vector<std::string> arguments = {"/install", "/preinstall"};
  for (const std::string& option : setup_options(options)) arguments.push_back(option);
  ProcessStart start;
  start.command_line = notebook::setup_command_line(arguments);
  start.interactive = false;
  ProcessPtr setup = machine.start_process(start).process;
  const bool ended = setup && machine.run_until([&] { return setup->exited(); }, kSetupLimitMs);
  if (!ended || setup->exit_code() != 0)
    throw std::runtime_error("the factory's setup failed (" + start.command_line + "):\n" + machine.trace().text());
  FactoryImage image{changes_since(before, machine), maker::docking_service_switch(machine)};
  for (Process* process : machine.processes()) machine.terminate_process(*process, 0);
  system.reset();
  return image;
}

// One factory run per set of features, shared by every machine of this process.
const FactoryImage& factory_image(const SuiteInstallOptions& options) {
  static std::mutex lock;
  static std::map<std::vector<std::string>, FactoryImage> images;
  const std::vector<std::string> key = setup_options(options);
  std::lock_guard<std::mutex> guard(lock);
  auto found = images.find(key);
  if (found == images.end()) found = images.emplace(key, run_factory(options)).first;
  return found->second;
}

}  // namespace

std::vector<std::string> setup_options(const SuiteInstallOptions& options) {
  const bool chosen[] = {options.dock_service, options.eject_helper, options.display_keeper, options.swapbay,
                         options.settings_applet};
  std::vector<std::string> left_out;
  for (size_t i = 0; i < std::size(chosen); ++i)
    if (!chosen[i]) {
      left_out.push_back("/without");
      left_out.push_back(notebook::kFeatures[i]);
    }
  return left_out;
}

void lay_setup_media(Machine& machine) {
  place(machine, machine.register_image([] {
    Image setup = notebook::setup_program_image();
    setup.file_backed = true;
    return setup;
  }()), notebook::kSetupProgramPath);
  place(machine, suite::register_rmvkit(machine, true), notebook::kUninstallHelperPath);
  for (const notebook::ProductFile& file : notebook::product_files()) {
    const std::string name = file.name;
    if (const Image* image = register_product_image(machine, name))
      place(machine, *image, notebook::media_path(file));
    else if (name == "qxeinst.dll")
      write_media_file(machine, notebook::media_path(file), installer_library_bytes());
    else
      write_media_file(machine, notebook::media_path(file), notebook::help_file_bytes());
  }
}

void install_suite(Machine& machine, const SuiteInstallOptions& options) {
  lay_setup_media(machine);
  if (!options.any()) return;
  const FactoryImage& image = factory_image(options);
  apply(machine, image.disk);
  maker::set_docking_service_switch(machine, image.docking_service_switch);
}

}  // namespace ambrix::install
