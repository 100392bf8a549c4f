// MessageBoxA and the message boxes shown in a session on behalf of services.
#include "user32/msgbox.h"


#include <algorithm>
#include <cstdio>
#include <memory>

#include "pixels/font_engine.h"
#include "machine/api.h"
#include "machine/event.h"
#include "user32/builtin_classes.h"
#include "user32/dialog.h"
#include "user32/dialog_template.h"
#include "user32/user_api.h"

using namespace ambrix;
using namespace ambrix::user;

namespace ambrix::user {

namespace {

constexpr DWORD kInvalidMessageBoxStyle = 1438;  // ERROR_INVALID_MSGBOX_STYLE
constexpr int kIconId = 20;
constexpr DWORD kTextId = 0xFFFF;
constexpr UINT_PTR kTimeoutTimer = 0x7E57;
const char kSessionHostPath[] = "C:\\WINDOWS\\system32\\csrss.exe";

// Layout, in dialog units.
constexpr short kMargin = 7;
constexpr short kIconSize = 21;
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;
constexpr short kButtonGap = 4;
constexpr short kCharWidth = 4;
constexpr short kLineHeight = 8;

struct MessageBoxLog {
  static constexpr int kExtensionTag = 0;
  explicit MessageBoxLog(Machine&) {}
  std::vector<MessageBoxRecord> records;
};

MessageBoxLog& log_of(Machine& machine) { return machine.extension<MessageBoxLog>(); }

MessageBoxRecord* record_of(Machine& machine, HWND hwnd) {
  for (MessageBoxRecord& record : log_of(machine).records)
    if (record.hwnd == hwnd && !record.answered) return &record;
  return nullptr;
}

// The words of the box in one UI language.
struct Labels {
  const char* error;
  const char* buttons[12];  // by button id; index 0 unused
};

const Labels& labels(UiLanguage language) {
  static const Labels english{"Error",
                              {"", "OK", "Cancel", "&Abort", "&Retry", "&Ignore", "&Yes", "&No", "&Close", "Help",
                               "&Try Again", "&Continue"}};
  static const Labels japanese{"エラー",
                               {"", "OK", "キャンセル", "中止(&A)", "再試行(&R)", "無視(&I)", "はい(&Y)", "いいえ(&N)",
                                "閉じる(&C)", "ヘルプ", "再実行(&T)", "続行(&C)"}};
  static const Labels chinese{"错误",
                              {"", "确定", "取消", "终止(&A)", "重试(&R)", "忽略(&I)", "是(&Y)", "否(&N)", "关闭(&C)",
                               "帮助", "重试(&T)", "继续(&C)"}};
  switch (language) {
    case UiLanguage::ja: return japanese;
    case UiLanguage::zh: return chinese;
    case UiLanguage::en: break;
  }
  return english;
}

// The buttons of an MB_* type, left to right.
std::vector<int> button_ids(UINT style) {
  std::vector<int> ids;
  switch (style & MB_TYPEMASK) {
    case MB_OK: ids = {IDOK}; break;
    case MB_OKCANCEL: ids = {IDOK, IDCANCEL}; break;
    case MB_ABORTRETRYIGNORE: ids = {IDABORT, IDRETRY, IDIGNORE}; break;
    case MB_YESNOCANCEL: ids = {IDYES, IDNO, IDCANCEL}; break;
    case MB_YESNO: ids = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: ids = {IDRETRY, IDCANCEL}; break;
    case MB_CANCELTRYCONTINUE: ids = {IDCANCEL, IDTRYAGAIN, IDCONTINUE}; break;
    default: return {};
  }
  if (style & MB_HELP) ids.push_back(IDHELP);
  return ids;
}

struct IconChoice {
  WORD resource;  // IDI_*
  const char* name;
};

IconChoice icon_of(UINT style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return {32513, "error"};
    case MB_ICONQUESTION: return {32514, "question"};
    case MB_ICONEXCLAMATION: return {32515, "warning"};
    case MB_ICONASTERISK: return {32516, "information"};
    default: return {0, ""};
  }
}

// What the box's procedure needs, kept on the stack of the thread that shows it.
struct Box {
  std::string text;
  std::string caption;
  UINT style = 0;
  DWORD timeout_ms = 0;
  std::vector<int> ids;
  std::vector<std::string> labels;
  int default_index = 0;
  std::string requested_by;
};

std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n')
      lines.emplace_back();
    else if (c != '\r')
      lines.back() += c;
  }
  return lines;
}

short text_width(const std::vector<std::string>& lines) {
  size_t widest = 0;
  for (const std::string& line : lines) {
    widest = std::max(widest, static_cast<size_t>(pixels::FontEngine::columns(line)));
  }
  return static_cast<short>(std::min<size_t>(widest, 80) * kCharWidth);
}

// The box's dialog template: icon, text, then the row of buttons centred below them.
DialogTemplate layout(const Box& box) {
  DialogTemplate result;
  result.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS | DS_MODALFRAME | DS_NOIDLEMSG | DS_SETFONT |
                 DS_3DLOOK | DS_CENTER;
  if (box.style & MB_SYSTEMMODAL) result.style |= DS_SYSMODAL;
  if (box.style & MB_TOPMOST) result.ex_style |= WS_EX_TOPMOST;
  result.caption = box.caption;
  result.font = DialogFont::shell();
  const IconChoice icon = icon_of(box.style);
  const std::vector<std::string> lines = text_lines(box.text);
  const short text_x = icon.resource ? kMargin + kIconSize + kMargin : kMargin;
  const short text_cx = text_width(lines);
  const short text_cy = static_cast<short>(lines.size() * kLineHeight);
  if (icon.resource)
    result.controls.push_back(dialog_item("Static", NameOrOrdinal::of(icon.resource), kIconId, SS_ICON, kMargin,
                                          kMargin, kIconSize, kIconSize));
  result.controls.push_back(dialog_item("Static", NameOrOrdinal::named(box.text), kTextId,
                                        SS_LEFT | SS_NOPREFIX | WS_GROUP, text_x, kMargin, text_cx, text_cy));
  const auto count = static_cast<short>(box.ids.size());
  const short row = static_cast<short>(count * kButtonWidth + (count - 1) * kButtonGap);
  result.cx = static_cast<short>(std::max<int>(text_x + text_cx, row + kMargin) + kMargin);
  const short top = static_cast<short>(kMargin + std::max<int>(text_cy, icon.resource ? kIconSize : 0) + kMargin);
  short x = static_cast<short>((result.cx - row) / 2);
  for (short i = 0; i < count; ++i, x = static_cast<short>(x + kButtonWidth + kButtonGap)) {
    DWORD style = WS_TABSTOP | (i == box.default_index ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    if (i == 0) style |= WS_GROUP;
    result.controls.push_back(dialog_item("Button", NameOrOrdinal::named(box.labels[static_cast<size_t>(i)]),
                                          static_cast<DWORD>(box.ids[static_cast<size_t>(i)]), style, x, top,
                                          kButtonWidth, kButtonHeight));
  }
  result.cy = static_cast<short>(top + kButtonHeight + kMargin);
  return result;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "|") + part;
  return text;
}

// A text as one trace line: line breaks written as \n.
std::string one_line(const std::string& text) {
  std::string line;
  for (char c : text) {
    if (c == '\n')
      line += "\\n";
    else if (c != '\r')
      line += c;
  }
  return line;
}

void record_shown(HWND hwnd, const Box& box) {
  Thread& thread = *current_thread();
  Machine& machine = thread.machine();
  Window* window = live_window(hwnd);
  MessageBoxRecord record;
  auto& records = log_of(machine).records;
  record.serial = static_cast<int>(records.size()) + 1;
  record.hwnd = hwnd;
  record.session_id = window->desktop->session_id;
  record.desktop = window->desktop->path();
  record.process_id = thread.process().id();
  record.image_name = thread.process().image_name();
  record.thread_id = thread.id();
  record.requested_by = box.requested_by.empty() ? record.image_name : box.requested_by;
  record.caption = box.caption;
  record.text = box.text;
  record.style = box.style;
  record.button_ids = box.ids;
  for (const std::string& label : box.labels) record.buttons.push_back(without_mnemonic(label));
  record.icon = icon_of(box.style).name;
  record.shown_ms = machine.now_ms();
  records.push_back(record);
  char line[200];
  snprintf(line, sizeof line, "message box %p shown on s%u %s: buttons %s icon %s", static_cast<void*>(hwnd),
           record.session_id, record.desktop.c_str(), joined(record.buttons).c_str(),
           record.icon.empty() ? "none" : record.icon.c_str());
  machine.trace_event(std::string(line) + " caption \"" + one_line(record.caption) + "\" text \"" +
                      one_line(record.text) + "\"");
}

void record_answer(HWND hwnd, int answer) {
  Machine& machine = current_machine();
  MessageBoxRecord* record = record_of(machine, hwnd);
  if (!record) return;
  record->answered = true;
  record->answer = answer;
  record->answered_ms = machine.now_ms();
  char line[96];
  snprintf(line, sizeof line, "message box %p answered %d", static_cast<void*>(hwnd), answer);
  machine.trace_event(line);
}

bool has_button(const Box& box, int id) { return std::find(box.ids.begin(), box.ids.end(), id) != box.ids.end(); }

// The answer a WM_COMMAND of `id` gives, or 0 when it leaves the box up: Escape and the close box
// come as IDCANCEL, which an OK-only box takes as OK.
int answer_for(const Box& box, int id) {
  if (has_button(box, id)) return id == IDHELP ? 0 : id;
  if (id == IDCANCEL && (box.style & MB_TYPEMASK) == MB_OK) return IDOK;
  return 0;
}

INT_PTR CALLBACK box_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto* box = reinterpret_cast<const Box*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrA(hwnd, DWLP_USER, lparam);
      box = reinterpret_cast<const Box*>(lparam);
      record_shown(hwnd, *box);
      if (HWND button = GetDlgItem(hwnd, box->ids[static_cast<size_t>(box->default_index)]))
        SendMessageA(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(button), TRUE);
      if (box->timeout_ms) SetTimer(hwnd, kTimeoutTimer, box->timeout_ms, nullptr);
      return FALSE;
    }
    case WM_COMMAND: {
      const int answer = box ? answer_for(*box, LOWORD(wparam)) : 0;
      if (answer) EndDialog(hwnd, answer);
      return TRUE;
    }
    case WM_TIMER:
      if (wparam != kTimeoutTimer) return FALSE;
      KillTimer(hwnd, kTimeoutTimer);
      EndDialog(hwnd, IDTIMEOUT);
      return TRUE;
    default: return FALSE;
  }
}

// The enabled top-level windows of the calling thread, which MB_TASKMODAL disables.
std::vector<HWND> thread_windows(UserCall& call) {
  std::vector<HWND> handles;
  for (Window* window : call.manager->desktop_of(*call.thread).top_level)
    if (window->thread == call.thread && window->enabled()) handles.push_back(window->handle);
  return handles;
}

// The csrss.exe of a session, started when it has none: the process that shows a session's boxes.
Process* session_host(Machine& machine, DWORD session_id) {
  for (Process* process : machine.live_processes())
    if (process->session_id() == session_id && process->image().path == kSessionHostPath)
      return process;
  if (!machine.find_image(kSessionHostPath)) {
    Image image;
    image.path = kSessionHostPath;
    image.win_main = [](HINSTANCE, LPSTR, int) {
      Sleep(INFINITE);
      return 0;
    };
    machine.register_image(std::move(image));
  }
  ProcessStart start;
  start.application = kSessionHostPath;
  start.session_id = session_id;
  return machine.start_process(start).process.get();
}

}  // namespace

const std::vector<MessageBoxRecord>& message_boxes(Machine& machine) { return log_of(machine).records; }

const MessageBoxRecord* message_box_record(Machine& machine, HWND hwnd) {
  const auto& records = log_of(machine).records;
  for (auto it = records.rbegin(); it != records.rend(); ++it)
    if (it->hwnd == hwnd) return &*it;
  return nullptr;
}

int show_message_box(HWND owner, const char* text, const char* caption, UINT style, DWORD timeout_ms,
                     const std::string& requested_by) {
  UserCall call = user_enter();
  if (!call) return 0;
  Box box;
  box.ids = button_ids(style);
  if (box.ids.empty()) {
    set_last_error(kInvalidMessageBoxStyle);
    return 0;
  }
  if (owner && !call.manager->window_for(*call.thread, owner)) return 0;
  const Labels& words = labels(call.thread->machine().config().language);
  box.text = text ? text : "";
  box.caption = caption ? caption : words.error;
  box.style = style;
  box.timeout_ms = timeout_ms;
  box.requested_by = requested_by;
  for (int id : box.ids) box.labels.push_back(words.buttons[id]);
  const auto default_index = static_cast<int>((style & MB_DEFMASK) >> 8);
  box.default_index = default_index < static_cast<int>(box.ids.size()) ? default_index : 0;
  std::vector<HWND> task_windows;
  if ((style & MB_TASKMODAL) && !owner) task_windows = thread_windows(call);
  for (HWND hwnd : task_windows) EnableWindow(hwnd, FALSE);
  HWND hwnd = Dialog::create(nullptr, layout(box), owner, box_proc, reinterpret_cast<LPARAM>(&box), true);
  int answer = 0;
  if (hwnd) {
    ShowWindow(hwnd, SW_SHOWNORMAL);
    if (style & MB_SETFOREGROUND) SetForegroundWindow(hwnd);
    answer = static_cast<int>(Dialog::run_modal(hwnd));
    record_answer(hwnd, answer);
  }
  for (HWND task_window : task_windows) EnableWindow(task_window, TRUE);
  return answer;
}

int show_session_message_box(DWORD session_id, const std::string& caption, const std::string& text, UINT style,
                             DWORD timeout_ms, bool wait) {
  Thread* self = api_enter();
  if (!self) return 0;
  if (button_ids(style).empty()) {
    set_last_error(kInvalidMessageBoxStyle);
    return 0;
  }
  Machine& machine = self->machine();
  Process* host = session_host(machine, session_id);
  if (!host) return 0;
  struct Outcome {
    int answer = 0;
    std::shared_ptr<Event> done = std::make_shared<Event>(true, false);
  };
  auto outcome = std::make_shared<Outcome>();
  const std::string asker = self->process().image_name();
  machine.create_thread(
      *host,
      [outcome, caption, text, style, timeout_ms, asker] {
        outcome->answer = show_message_box(nullptr, text.c_str(), caption.c_str(),
                                           style & ~(MB_SERVICE_NOTIFICATION | MB_TASKMODAL), timeout_ms, asker);
        outcome->done->set();
        return 0u;
      },
      false);
  if (!wait) return IDASYNC;
  wait_for_objects(*self, {outcome->done}, false, INFINITE, "MessageBox");
  return outcome->answer;
}

}  // namespace ambrix::user

extern "C" {

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  Thread* self = api_enter();
  if (!self) return 0;
  if (uType & MB_SERVICE_NOTIFICATION) {
    const std::string caption = lpCaption ? lpCaption : labels(self->machine().config().language).error;
    return show_session_message_box(self->process().session_id(), caption, lpText ? lpText : "", uType, 0, true);
  }
  return show_message_box(hWnd, lpText, lpCaption, uType);
}

int WINAPI MessageBoxExA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType, WORD wLanguageId) {
  return MessageBoxA(hWnd, lpText, lpCaption, uType);
}

BOOL WINAPI MessageBeep(UINT uType) { return api_enter() ? TRUE : FALSE; }

}  // extern "C"
