// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/json_events.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <ctime>
#include <ostream>

#include "app/exit_code.h"
#include "host/status_sink.h"

namespace isp {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kRegionShift = 8;
constexpr int32_t kByteMask = 0xFF;

Json Event(std::string_view name) {
  Json event;
  event["event"] = name;
  event["time"] = UtcTimestamp();
  return event;
}

// Rates to a tenth: more digits say nothing about a serial line.
double Rounded(double value) { return std::round(value * 10.0) / 10.0; }

// Texts from devices and packages are not always UTF-8: each invalid
// sequence becomes U+FFFD rather than breaking the line.
void WriteEventLine(std::ostream& out, const Json& event) {
  out << event.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
}

}  // namespace

std::string UtcTimestamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  // Milliseconds and seconds come from one clock reading; two readings could fall on either side
  // of a full second and give a time almost a second off.
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  char withMillis[48];
  // The zero padding keeps the width fixed: 7 ms gives ".007".
  std::snprintf(withMillis, sizeof withMillis, "%.*s.%03dZ", static_cast<int>(n), text,
                static_cast<int>(millis));
  return withMillis;
}

std::string_view ResultTone(uint8_t attributes) {
  // The first bit found decides, so red together with green still gives "error".
  if ((attributes & kAttrRed) != 0) return "error";
  if ((attributes & kAttrGreen) != 0) return "success";
  if ((attributes & kAttrBlue) != 0) return "identifier";
  return "plain";
}

void JsonEventWriter::RunStarted(const RunStart& start) {
  Json event = Event("start");
  event["tool"] = "isp";
  event["version"] = start.version;
  event["port"] = start.port;
  event["mode"] = start.mode;
  event["packages"] = start.packages;
  event["package"] = start.currentPackage;
  event["check_only"] = start.checkOnly;
  WriteEventLine(out_, event);
}

void JsonEventWriter::StepFinished(std::string_view step, std::string_view result, uint8_t attributes) {
  Json event = Event("step");
  event["step"] = step;
  event["result"] = result;
  event["tone"] = ResultTone(attributes);
  WriteEventLine(out_, event);
}

void JsonEventWriter::Progress(const StepProgress& progress) {
  Json event = Event("progress");
  event["step"] = progress.step;
  event["percent"] = progress.percent;
  event["done"] = progress.done;
  event["total"] = progress.total;
  event["bytes"] = progress.bytes;
  event["rate"] = Rounded(progress.rate);
  event["bytes_per_second"] = Rounded(progress.bytesPerSecond);
  event["elapsed_ms"] = progress.elapsedMs;
  WriteEventLine(out_, event);
}

void JsonEventWriter::Question(std::string_view text, int kind, std::string_view answer) {
  Json event = Event("question");
  event["text"] = text;
  event["kind"] = kind;
  event["answer"] = answer;
  WriteEventLine(out_, event);
}

void JsonEventWriter::Message(std::string_view text, std::string_view icon) {
  Json event = Event("message");
  event["text"] = text;
  event["icon"] = icon;
  WriteEventLine(out_, event);
}

void JsonEventWriter::RunEnded(const RunEnd& end) {
  Json event = Event("end");
  event["exit_code"] = end.exitCode;
  event["status"] = ProcessExitStatus(end.exitCode);
  event["result"] = ExitMeaning(end.exitCode);
  const int32_t region = (end.exitCode >> kRegionShift) & kByteMask;
  event["region"] = region == 0 ? Json(nullptr) : Json(std::string(1, static_cast<char>(region)));
  event["port"] = end.port;
  Json device;
  device["type"] = end.deviceType;
  device["hardware_type"] = end.hardwareType;
  device["isp_module_version"] = end.moduleVersion;
  device["program"] = end.program;
  event["device"] = device;
  event["package"] = end.package;
  if (end.needsUpdate) {
    Json update;
    update["device_version"] = end.needsUpdate->first;
    update["package_version"] = end.needsUpdate->second;
    event["needs_update"] = update;
  }
  WriteEventLine(out_, event);
}

}  // namespace isp
