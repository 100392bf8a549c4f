// The texts of the sheet's own buttons and title in the machine's UI language, as the localized
// editions of the library show them.
#pragma once

#include <string>

namespace ambrix::comctl {

struct SheetText {
  const char* ok;
  const char* cancel;
  const char* apply;
  const char* help;
  const char* close;           // OK's text after PSM_CANCELTOCLOSE
  const char* properties_for;  // the PSH_PROPTITLE form; %s is the caption
};

const SheetText& sheet_text();
std::string properties_title(const std::string& caption);

}  // namespace ambrix::comctl
