// Pictures of the machine's screens: `screenshot` (the screen of a session, or one window), and
// with `run --screenshots DIR` a picture of every dialog and message box as it appears, named by
// the virtual time and the title.
#include <cstdio>
#include <filesystem>
#include <set>

#include "gdi32/png_writer.h"
#include "runner_lookup.h"
#include "runner_parts.h"
#include "user32/focus.h"
#include "user32/window_manager.h"
#include "user32/window_render.h"

namespace ambrix::sim::runner {

namespace {

// A title as part of a file name: letters, digits and the characters of other scripts stay; the
// rest become '-'.
std::string file_title(const std::string& title) {
  std::string out;
  for (char c : title) {
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = std::isalnum(byte) || byte >= 0x80 || c == '_';
    if (keep) out += c;
    else if (!out.empty() && out.back() != '-') out += '-';
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? "untitled" : out;
}

bool is_dialog(const user::Window& window) {
  return window.window_class && window.window_class->name == "#32770" && !window.is_child();
}

}  // namespace

void Looks::screenshot(const Command& c, const Screenshot& args) {
  Machine& machine = stage_.need_booted(c);
  const DWORD session = args.session.value_or(stage_.console());
  gdi::Surface picture;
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
  if (!gdi::write_png(picture, args.host_path, why)) error(c, why);
  stage_.print("              written to " + args.host_path);
}

void save_pictures_as_shown(Stage& stage) {
  const std::string dir = stage.options.screenshots_dir;
  if (dir.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  Machine& machine = *stage.machine;
  auto taken = std::make_shared<std::set<std::string>>();
  machine.extension<user::WindowManager>().add_shown_observer([&stage, &machine, dir, taken](const user::Window& window) {
    if (!is_dialog(window)) return;
    char stamp[32];
    snprintf(stamp, sizeof stamp, "%09llums-", static_cast<unsigned long long>(machine.now_ms()));
    std::string name = std::string(stamp) + file_title(window.text);
    for (int n = 2; taken->count(name); ++n) name = std::string(stamp) + file_title(window.text) + "-" + std::to_string(n);
    taken->insert(name);
    const std::string path = dir + "/" + name + ".png";
    std::string why;
    if (gdi::write_png(user::render_window(machine, window), path, why)) stage.print("              picture " + path);
    else stage.notice(why);
  });
}

}  // namespace ambrix::sim::runner
