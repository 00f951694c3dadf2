// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/history_recorder.h"

#include "app/json_events.h"
#include "history/history_record.h"
#include "packages/language_table.h"
#include <array>

namespace isp {
namespace {

constexpr std::string_view kVersionInDevice = "Program version in hardware";
constexpr std::string_view kSerialShown = "SN = ";
constexpr std::string_view kSerialLine = "SN";
constexpr std::string_view kOptionRegisters = "Option registers";
constexpr std::string_view kRegistersWritten = "written";
constexpr std::string_view kWaitingFor = " while waiting for ";
constexpr std::string_view kEntryStart = "Starting ISP mode";
// The step lines a write pass begins with: one of them per pass.
constexpr std::array<std::string_view, 2> kWriteSteps = {"Programming", "Writing to memory"};
// The compare lines: a compare that starts again adds its line again.
constexpr std::array<std::string_view, 1> kCompareSteps = {"Verifying"};

template <std::size_t N>
bool OneOf(std::string_view text, const std::array<std::string_view, N>& words) {
  for (std::string_view word : words) {
    if (text == word) return true;
  }
  return false;
}

std::string ModuleVersionText(const std::string& digits) {
  if (digits.size() == 3) return digits.substr(0, 1) + "." + digits.substr(1);
  return digits;
}

}  // namespace

void NoteStatusLine(HistoryRecord& record, std::string_view step, std::string_view result, uint8_t attributes) {
  if (step == kVersionInDevice && !result.empty() && record.versionBefore.empty()) record.versionBefore = result;
  if (result.starts_with(kSerialShown) && result.substr(kSerialShown.size()) != "???") {
    // The number the device holds after the cycle read it, or wrote and read it back.
    record.serialNumber = result.substr(kSerialShown.size());
  } else if (step == kSerialLine && !result.empty() && record.serialNumber.empty()) {
    record.serialNumber = result;
  }
  if (step == kOptionRegisters && result == kRegistersWritten) record.optionRegistersWritten = 1;
  if (const std::size_t at = step.find(kWaitingFor); at != std::string_view::npos) {
    record.waitedFor = step.substr(at + kWaitingFor.size());
  }
  if (ResultTone(attributes) == "error") {
    std::string line(step);
    if (!result.empty()) line += (line.empty() ? "" : " ... ") + std::string(result);
    record.failedStep = line;
  }
}

void HistoryRecorder::RunStarted(const RunStart& start) { run_ = start; }

void HistoryRecorder::CycleStarted() {
  cycle_ = HistoryRecord{};
  cycle_.startedAt = setup_.utcNow();
  startedMs_ = setup_.monotonicMs();
  lastStep_.clear();
  entryStarts_ = 0;
  started_ = true;
}

void HistoryRecorder::StepFinished(std::string_view step, std::string_view result, uint8_t attributes) {
  if (!started_) return;
  NoteStatusLine(cycle_, step, result, attributes);
  if (OneOf(step, kWriteSteps)) ++cycle_.writePasses;
  // A compare that starts again leaves its line without a result.
  if (OneOf(step, kCompareSteps) && step == lastStep_ && lastResultEmpty_) ++cycle_.compareRestarts;
  if (step == kEntryStart && ++entryStarts_ > 1) ++cycle_.entryRetries;
  lastStep_ = step;
  lastResultEmpty_ = result.empty();
}

void HistoryRecorder::CycleEnded(const CycleEnd& end) {
  if (!started_) return;
  started_ = false;
  if (!ReachedDevice(end.exitCode) || !setup_.keep) return;
  HistoryRecord record = std::move(cycle_);
  record.recordId = setup_.newRecordId();
  record.endedAt = setup_.utcNow();
  record.durationMs = setup_.monotonicMs() - startedMs_;
  record.station = setup_.station;
  record.port = end.port.empty() ? run_.port : end.port;
  record.toolVersion = run_.version;
  record.userName = setup_.userName;
  record.mode = run_.mode;
  record.checkOnly = run_.checkOnly ? 1 : 0;
  record.packageIndex = end.packageIndex;
  record.packageType = end.packageType;
  const PackageVersionParts parts = SplitPackageVersion(end.packageVersion, end.packageLanguage);
  record.packageVersion = parts.version;
  record.packageDate = parts.date;
  record.packageDescription = parts.description;
  record.packageLanguage = end.packageLanguage;
  record.imageSha256 = end.imageSha256;
  record.deviceType = end.deviceType;
  record.hardwareType = end.hardwareType;
  record.moduleVersion = ModuleVersionText(end.moduleVersion);
  if (end.regionCode > 0x20 && end.regionCode < 0x7F) record.region = std::string(1, static_cast<char>(end.regionCode));
  record.exitCode = end.exitCode;
  record.result = ResultWord(end.exitCode);
  record.resultMeaning = ExitMeaning(end.exitCode);
  // Only a failed cycle names a failed step; a line in red that the cycle
  // got over (a verify that failed once) is not its end.
  if (record.result != "failed") {
    record.failedStep.clear();
    record.waitedFor.clear();
  }
  setup_.keep(record);
}

}  // namespace isp
