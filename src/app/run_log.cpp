// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/run_log.h"

#include <unistd.h>

#include "app/json_events.h"

namespace isp {
namespace {

std::string Joined(const std::vector<std::string>& lines, std::string_view separator) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += separator;
    text += line;
  }
  return text;
}

// Device texts may hold control bytes: a log line stays one line.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    // The cast matters where char is signed: a byte of a UTF-8 letter such as 0xC3 would be
    // negative, count as below 0x20 and be blanked.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return line;
}

// A text of another length gets no point: "95" stays "95", and an empty one reads "unknown".
std::string VersionText(const std::string& digits) {
  // "110" is version 1.10.
  if (digits.size() == 3) return digits.substr(0, 1) + "." + digits.substr(1);
  return digits.empty() ? "unknown" : digits;
}

}  // namespace

RunLog::RunLog(LogFile& file) : file_(file), tag_("[pid " + std::to_string(::getpid()) + "]") {}

void RunLog::Write(std::string_view text) { file_.Append(UtcTimestamp() + " " + tag_ + " " + OneLine(text)); }

void RunLog::RunStarted(const RunStart& start) {
  tag_ = "[pid " + std::to_string(::getpid()) + (start.port.empty() ? "" : " " + start.port) + "]";
  Write("start isp " + start.version + (start.port.empty() ? " (window)" : " port " + start.port) +
        (start.mode.empty() ? "" : " mode " + start.mode) + "; package " +
        (start.currentPackage.empty() ? "none" : start.currentPackage) + "; carries " +
        std::to_string(start.packages.size()) + (start.packages.size() == 1 ? " package: " : " packages: ") +
        Joined(start.packages, " | "));
}

void RunLog::StepFinished(std::string_view step, std::string_view result, uint8_t attributes) {
  std::string line(step);
  if (!result.empty()) line += " ... " + std::string(result);
  const std::string_view tone = ResultTone(attributes);
  // The log is plain text without colours, so an error tone is spelled out; other tones leave no
  // mark.
  if (tone == "error") line += "  [error]";
  Write(line);
}

void RunLog::Question(std::string_view text, int, std::string_view answer) {
  Write("question: " + std::string(text) + " -> " + std::string(answer));
}

void RunLog::Message(std::string_view text, std::string_view icon) {
  Write(std::string(icon) + ": " + std::string(text));
}

void RunLog::RunEnded(const RunEnd& end) {
  // Type 0 stands for no device: the module version is then left out, while a nonzero hardware
  // type is still told. Type 5, hardware 2 and version "110" give "device type 5 hardware 2 ISP
  // module 1.10".
  std::string device = end.deviceType == 0 ? "no device identified"
                                           : "device type " + std::to_string(end.deviceType);
  if (end.hardwareType != 0) device += " hardware " + std::to_string(end.hardwareType);
  if (end.deviceType != 0) device += " ISP module " + VersionText(end.moduleVersion);
  if (!end.program.empty()) device += " program " + end.program;
  Write("end port " + (end.port.empty() ? std::string("none") : end.port) + "; " + device + "; package " +
        (end.package.empty() ? "none" : end.package) + "; exit code " + std::to_string(end.exitCode) + " (" +
        std::string(ExitMeaning(end.exitCode)) + ")");
}

}  // namespace isp
