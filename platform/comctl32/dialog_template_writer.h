// DialogTemplateWriter: lays a DialogTemplate out as the in-memory template that
// CreateDialogIndirectParamA reads (DLGTEMPLATE, or DLGTEMPLATEEX for an extended one): fixed
// headers, 16-bit UTF-16 strings and names, items on DWORD boundaries.
//
// The property sheet builds its own frame this way and rewrites its pages' templates (a page
// becomes a child control of the sheet) before the dialog manager makes them.
#pragma once

#include <windows.h>

#include <vector>

#include "user32/resources.h"

namespace ambrix::comctl {

class DialogTemplateBuffer {
 public:
  explicit DialogTemplateBuffer(const DialogTemplate& dialog_template);

  // The template; DWORD-aligned, valid as long as the buffer. A PSCB_PRECREATE callback may
  // change it in place.
  DLGTEMPLATE* get() { return reinterpret_cast<DLGTEMPLATE*>(words_.data()); }
  size_t size_bytes() const { return size_bytes_; }

 private:
  std::vector<DWORD> words_;
  size_t size_bytes_ = 0;
};

}  // namespace ambrix::comctl
