// The product on the machine as a whole: what of it is there, and what an installation lacks.
#include "runner_suite.h"

#include <algorithm>

#include "advapi32/service_manager.h"
#include "machine/filesystem.h"
#include "machine/registry.h"
#include "maker/product.h"
#include "runner_stage.h"

namespace ambrix::sim::runner {

namespace {

constexpr const char* kServices[] = {notebook::kDockServiceName, notebook::kSwapbayServiceName};
constexpr const char* kKeys[] = {notebook::kInstallationKey, notebook::kSwapbayEventSource};
// The setup hides the second applet from the Control Panel's folder with this value.
constexpr const char* kDontLoadValue = "qxeprpj.cpl";

bool service_exists(Machine& m, const char* name) {
  return m.extension<services::ServiceControlManager>().find(name) != nullptr;
}

// A live process whose image is one of the product's files, by its path: a program of the same
// name elsewhere is not the product's.
bool product_program(const Process& process) {
  const std::string image = lower(process.image().path);
  return std::any_of(notebook::product_files().begin(), notebook::product_files().end(),
                     [&](const notebook::ProductFile& file) { return lower(notebook::installed_path(file)) == image; });
}

}  // namespace

std::vector<std::string> suite_left(Machine& m) {
  std::vector<std::string> left;
  for (const notebook::ProductFile& file : notebook::product_files())
    if (m.files().exists(notebook::installed_path(file))) left.push_back("file " + notebook::installed_path(file));
  for (const char* name : kServices)
    if (service_exists(m, name)) left.push_back(std::string("service ") + name);
  for (const notebook::RunEntry& entry : notebook::run_entries())
    if (m.registry().get_value(notebook::kRunKey, entry.value)) left.push_back(std::string("Run value ") + entry.value);
  for (const char* key : kKeys)
    if (m.registry().key_exists(key)) left.push_back(std::string("key ") + key);
  if (m.registry().get_value(notebook::kControlPanelDontLoad, kDontLoadValue))
    left.push_back(std::string("value ") + kDontLoadValue + " of " + notebook::kControlPanelDontLoad);
  for (Process* process : m.processes())
    if (!process->exited() && product_program(*process))
      left.push_back("process " + process->image_name() + " (session " + std::to_string(process->session_id()) + ")");
  return left;
}

std::vector<std::string> suite_missing(Machine& m) {
  std::vector<std::string> missing;
  for (const notebook::ProductFile& file : notebook::product_files())
    if (!m.files().exists(notebook::installed_path(file))) missing.push_back("file " + notebook::installed_path(file));
  for (const char* name : kServices)
    if (!service_exists(m, name)) missing.push_back(std::string("service ") + name);
  if (!m.registry().key_exists(notebook::kInstallationKey))
    missing.push_back(std::string("key ") + notebook::kInstallationKey);
  return missing;
}

}  // namespace ambrix::sim::runner
