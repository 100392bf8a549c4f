#include "hardware/battery.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace ambrix::notebook {

namespace {

// One percent of charge, so that a rate in percent per hour moves the charge by exactly
// rate units per millisecond.
constexpr int64_t kUnitsPerPercent = 3'600'000;
constexpr int64_t kFull = 100 * kUnitsPerPercent;

int64_t ceil_div(int64_t a, int64_t b) { return (a + b - 1) / b; }

}  // namespace

Battery::Battery(Machine& machine, const BatterySpec& spec)
    : machine_(machine), power_(machine.extension<Power>()), spec_(spec), present_(spec.present) {
  assert(spec.percent >= 0 && spec.percent <= 100 && "a battery level is a percentage");
  observer_ = power_.add_observer([this](const PowerEvent& event) { on_power_event(event); });
  change([&] {
    charge_ = present_ ? spec.percent * kUnitsPerPercent : 0;
    level_ = present_ ? spec.percent : 0;
  });
}

Battery::~Battery() {
  power_.remove_observer(observer_);
  if (next_change_) machine_.scheduler().cancel_deadline(*next_change_);
}

bool Battery::charging() const { return present_ && power_.ac_line() == AcLine::online && charge_ < kFull; }

int64_t Battery::rate_per_hour() const {
  if (!present_) return 0;
  if (power_.ac_line() == AcLine::online) return charge_ < kFull ? spec_.charge_percent_per_hour : 0;
  if (charge_ == 0) return 0;
  if (!power_.asleep()) return -spec_.drain_percent_per_hour;
  // A hibernated notebook is off.
  return power_.sleep_kind() == SleepKind::standby ? -spec_.standby_drain_percent_per_hour : 0;
}

void Battery::settle() {
  const VirtualMs now = machine_.now_ms();
  const int64_t elapsed_ms = static_cast<int64_t>(now - settled_ms_);
  settled_ms_ = now;
  charge_ = std::clamp<int64_t>(charge_ + current_rate_ * elapsed_ms, 0, kFull);
  if (current_rate_ < 0) level_ = std::min<int64_t>(level_, ceil_div(charge_, kUnitsPerPercent));
  if (current_rate_ > 0) level_ = std::max<int64_t>(level_, charge_ / kUnitsPerPercent);
}

template <class F>
void Battery::change(F&& apply) {
  settle();
  apply();
  current_rate_ = rate_per_hour();
  publish();
  schedule_next_change();
}

void Battery::publish() {
  BatteryReport report;
  report.present = present_;
  report.readable = readable_;
  if (present_) {
    report.percent = level_;
    report.charging = charging();
    if (spec_.full_life_seconds) {
      report.full_life_seconds = spec_.full_life_seconds;
      report.life_seconds = static_cast<DWORD>(static_cast<uint64_t>(spec_.full_life_seconds) * level_ / 100);
    }
  }
  power_.set_battery(report);
}

void Battery::schedule_next_change() {
  if (next_change_) machine_.scheduler().cancel_deadline(*next_change_);
  next_change_.reset();
  // The moment the charge crosses the next percent in the direction it moves.
  int64_t wait_ms = 0;
  if (current_rate_ < 0 && level_ > 0)
    wait_ms = ceil_div(charge_ - (level_ - 1) * kUnitsPerPercent, -current_rate_);
  else if (current_rate_ > 0 && level_ < 100)
    wait_ms = ceil_div((level_ + 1) * kUnitsPerPercent - charge_, current_rate_);
  else
    return;
  const VirtualMs at_ms = machine_.now_ms() + static_cast<VirtualMs>(std::max<int64_t>(wait_ms, 1));
  next_change_ = machine_.scheduler().add_deadline(at_ms, [this] {
    next_change_.reset();
    change([] {});
  });
}

void Battery::on_power_event(const PowerEvent& event) {
  // The AC line and sleeping change the rate: what passed until now went at the old one.
  if (event.kind == PowerEventKind::status_changed) return;
  change([] {});
}

void Battery::trace(const char* what) { machine_.trace_event(std::string("hardware: battery ") + what); }

void Battery::insert(int percent) {
  assert(percent >= 0 && percent <= 100 && "a battery level is a percentage");
  char text[48];
  snprintf(text, sizeof text, "inserted at %d%%", percent);
  trace(text);
  change([&] {
    present_ = true;
    charge_ = percent * kUnitsPerPercent;
    level_ = percent;
  });
}

void Battery::remove() {
  trace("removed");
  change([&] {
    present_ = false;
    charge_ = 0;
    level_ = 0;
  });
}

void Battery::set_level(int percent) {
  assert(percent >= 0 && percent <= 100 && "a battery level is a percentage");
  char text[48];
  snprintf(text, sizeof text, "level set to %d%%", percent);
  trace(text);
  change([&] {
    charge_ = percent * kUnitsPerPercent;
    level_ = percent;
  });
}

void Battery::set_gauge_readable(bool readable) {
  trace(readable ? "gauge readable" : "gauge unreadable");
  change([&] { readable_ = readable; });
}

void Battery::set_rates(int drain_percent_per_hour, int standby_drain_percent_per_hour, int charge_percent_per_hour) {
  change([&] {
    spec_.drain_percent_per_hour = drain_percent_per_hour;
    spec_.standby_drain_percent_per_hour = standby_drain_percent_per_hour;
    spec_.charge_percent_per_hour = charge_percent_per_hour;
  });
}

}  // namespace ambrix::notebook
