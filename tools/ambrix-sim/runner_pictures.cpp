// Pictures of the machine's screens: `screenshot` (the screen of a session, or one window), and
// with `--screenshots DIR` a picture of every dialog and message box as it appears (pictures.h).
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>

#include "pixels/png_writer.h"
#include "pictures.h"
#include "runner_lookup.h"
#include "runner_parts.h"
#include "user32/focus.h"
#include "user32/window_manager.h"
#include "user32/window_render.h"

namespace ambrix::sim {

namespace {

// A title as part of a file name: letters, digits and the characters of other scripts stay; the
// rest become '-'.
std::string file_title(const std::string& title) {
  std::string out;
  for (char c : title) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || byte >= 0x80 || c == '_') out += c;
    else if (!out.empty() && out.back() != '-') out += '-';
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? "untitled" : out;
}

bool is_dialog(const user::Window& window) {
  return window.window_class && window.window_class->name == "#32770" && !window.is_child();
}

}  // namespace

void save_dialog_pictures(Machine& machine, const std::string& dir, std::function<void(const std::string&)> saved,
                          std::function<void(const std::string&)> failed) {
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  auto taken = std::make_shared<std::set<std::string>>();
  machine.extension<user::WindowManager>().add_shown_observer(
      [&machine, dir, taken, saved, failed](const user::Window& window) {
        if (!is_dialog(window)) return;
        char stamp[32];
        snprintf(stamp, sizeof stamp, "%09llums-", static_cast<unsigned long long>(machine.now_ms()));
        const std::string base = std::string(stamp) + file_title(window.text);
        std::string name = base;
        for (int n = 2; taken->count(name); ++n) name = base + "-" + std::to_string(n);
        taken->insert(name);
        const std::string path = dir + "/" + name + ".png";
        std::string why;
        // A dialog appears as the one the user is about to answer: drawn active.
        if (pixels::write_png(user::render_window(machine, window, true), path, why)) saved(path);
        else failed(why);
      });
}

std::string& demo_screenshots_dir() {
  static std::string dir;
  return dir;
}

}  // namespace ambrix::sim

namespace ambrix::sim::runner {

void Looks::screenshot(const Command& c, const Screenshot& args) {
  Machine& machine = stage_.need_booted(c);
  const DWORD session = args.session.value_or(stage_.console());
  pixels::Surface picture;
  if (args.title) {
    user::SimulatedUser& user = *stage_.user;
    if (!user.has_window(session, *args.title))
      failed(c, "no window " + quote(*args.title) + " in session " + std::to_string(session) +
                    "; the windows are:" + window_list(stage_, session));
    const user::Window* window = machine.extension<user::WindowManager>().window(user.find_window(session, *args.title));
    picture = user::render_window(machine, *window);
  } else {
    const user::FocusManager& focus = user::focus_manager(machine);
    picture = user::render_screen(machine, session, focus.screen_width(), focus.screen_height());
  }
  std::string why;
  if (!pixels::write_png(picture, args.host_path, why)) error(c, why);
  stage_.print("              written to " + args.host_path);
}

void save_pictures_as_shown(Stage& stage) {
  if (stage.options.screenshots_dir.empty()) return;
  save_dialog_pictures(
      *stage.machine, stage.options.screenshots_dir,
      [&stage](const std::string& path) { stage.print("              picture " + path); },
      [&stage](const std::string& why) { stage.notice(why); });
}

}  // namespace ambrix::sim::runner
