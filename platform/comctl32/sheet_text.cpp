#include "comctl32/sheet_text.h"

#include "machine/api.h"

namespace ambrix::comctl {

namespace {

constexpr SheetText kEnglish{"OK", "Cancel", "&Apply", "Help", "Close", "Properties for %s"};
constexpr SheetText kJapanese{"OK", "キャンセル", "適用(&A)", "ヘルプ", "閉じる", "%sのプロパティ"};
constexpr SheetText kChinese{"确定", "取消", "应用(&A)", "帮助", "关闭", "%s 属性"};

}  // namespace

const SheetText& sheet_text() {
  switch (current_machine().config().language) {
    case UiLanguage::ja: return kJapanese;
    case UiLanguage::zh: return kChinese;
    case UiLanguage::en: break;
  }
  return kEnglish;
}

std::string properties_title(const std::string& caption) {
  const std::string format = sheet_text().properties_for;
  const size_t at = format.find("%s");
  return format.substr(0, at) + caption + format.substr(at + 2);
}

}  // namespace ambrix::comctl
