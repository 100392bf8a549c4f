// comctl32.dll as an image of the machine, its window classes, and InitCommonControls(Ex).
#include "comctl32/comctl32.h"
#include "comctl32/comctl32_image.h"

#include "comctl32/tab_control.h"
#include "comctl32/toolbar.h"
#include "machine/api.h"
#include "user32/builtin_classes.h"

namespace ambrix::comctl {

void register_classes() {
  user::WindowManager& manager = user::window_manager();
  user::WindowClass tab;
  tab.name = WC_TABCONTROLA;
  tab.proc = TabControl::window_proc;
  tab.style = CS_DBLCLKS | CS_GLOBALCLASS;
  manager.register_system_class(tab);
  user::WindowClass toolbar;
  toolbar.name = TOOLBARCLASSNAMEA;
  toolbar.proc = Toolbar::window_proc;
  toolbar.style = CS_DBLCLKS | CS_GLOBALCLASS;
  manager.register_system_class(toolbar);
  register_painters();
}

const Image& register_image(Machine& machine) {
  if (const Image* existing = machine.find_image(kImagePath)) return *existing;
  return machine.register_image(comctl32_image());
}

}  // namespace ambrix::comctl

namespace ambrix {

namespace {

template <class F>
FARPROC entry(F* function) {
  return reinterpret_cast<FARPROC>(function);
}

}  // namespace

Image comctl32_image() {
  Image dll;
  dll.path = comctl::kImagePath;
  dll.is_dll = true;
  dll.dll_main = [](HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) comctl::register_classes();
    return TRUE;
  };
  // Ordinals 8 and 17 are the ones programs bind by number; the rest go by name.
  dll.exports = {
      {"CreateMappedBitmap", 8, entry(&CreateMappedBitmap)},
      {"InitCommonControls", 17, entry(&InitCommonControls)},
      {"InitCommonControlsEx", 0, entry(&InitCommonControlsEx)},
      {"PropertySheetA", 0, entry(&PropertySheetA)},
      {"PropertySheet", 0, entry(&PropertySheetA)},
      {"CreatePropertySheetPageA", 0, entry(&CreatePropertySheetPageA)},
      {"CreatePropertySheetPage", 0, entry(&CreatePropertySheetPageA)},
      {"DestroyPropertySheetPage", 0, entry(&DestroyPropertySheetPage)},
  };
  return dll;
}

}  // namespace ambrix

using namespace ambrix;

extern "C" {

void WINAPI InitCommonControls(void) {
  if (!api_enter()) return;
  comctl::register_classes();
}

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  if (!api_enter()) return FALSE;
  if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  // Every class the library has is registered, whichever were asked for.
  comctl::register_classes();
  return TRUE;
}

}  // extern "C"
