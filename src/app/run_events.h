// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What happens in a run, as the event stream and the run log see it: the start
// with the packages, each finished status line, progress, each question with
// the answer it got, each message, and the end with the exit code. The panel
// and the operator are observed beside their usual work; the cycle knows
// nothing of it.

#include <cstdint>
#include <string>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace isp {

struct RunStart {
  std::string version;               // the tool's release
  std::string port;                  // "COM7", or empty without a port
  std::string mode;                  // the mode word as given, or empty
  std::vector<std::string> packages; // one line per package the tool carries
  std::string currentPackage;        // the caption of the package in use (lines joined by " / ")
  bool checkOnly = false;            // --check: the run decides and writes nothing
};

// One Program command has ended: what the history keeps beside the status
// lines it saw. Nothing secret: identities, versions and counts only.
struct CycleEnd {
  int32_t exitCode = 0;
  std::string port;              // the port the cycle used ("COM7", "USB ..."); empty: the command line's
  uint16_t deviceType = 0;       // 0 when no device was identified
  uint16_t hardwareType = 0;
  std::string moduleVersion;     // "106"
  int32_t regionCode = 0;        // the region letter, 0 when none
  uint16_t packageIndex = 0;
  uint16_t packageType = 0;
  std::string packageVersion;    // as the panel shows it: "v1.23 2026-10-01 Panel 53 ENGLISH"
  std::string packageLanguage;   // "ENGLISH", empty when not stated
  std::string imageSha256;       // of the program image the package loaded
};

struct RunEnd {
  int32_t exitCode = 0;
  std::string port;
  uint16_t deviceType = 0;       // 0 when no device was identified
  uint16_t hardwareType = 0;
  std::string moduleVersion;     // the ISP module's, as the device reported it, e.g. "106"
  std::string program;           // the program version the device held, as the panel showed it
  std::string package;           // the package in use
  // A check-only run found that the device needs the update: its version and the package's.
  std::optional<std::pair<std::string, std::string>> needsUpdate = std::nullopt;
};

// The running line's figures, as a dashboard shows them.
struct StepProgress {
  std::string_view step;
  int percent = 0;
  uint32_t done = 0;           // the figures the step counts in (pages for a write)
  uint32_t total = 0;
  uint64_t bytes = 0;          // on the wire since the step began, both ways
  double rate = 0;             // done per second
  double bytesPerSecond = 0;
  uint32_t elapsedMs = 0;
};

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  virtual void RunStarted(const RunStart&) {}
  // A status line is finished: its step text and its result (empty when the
  // step got none).
  virtual void StepFinished(std::string_view, std::string_view, uint8_t) {}
  virtual void Progress(const StepProgress&) {}
  // `answer` is the button the question was answered with.
  virtual void Question(std::string_view, int, std::string_view) {}
  virtual void Message(std::string_view, std::string_view) {}
  virtual void RunEnded(const RunEnd&) {}
  // A Program command begins and ends (in the window, once per press).
  virtual void CycleStarted() {}
  virtual void CycleEnded(const CycleEnd&) {}
};

// Hands every event to each observer in turn.
class RunEventHub : public RunObserver {
 public:
  void Attach(RunObserver* observer) {
    if (observer != nullptr) observers_.push_back(observer);
  }
  void RunStarted(const RunStart& start) override {
    for (RunObserver* o : observers_) o->RunStarted(start);
  }
  void StepFinished(std::string_view step, std::string_view result, uint8_t attributes) override {
    for (RunObserver* o : observers_) o->StepFinished(step, result, attributes);
  }
  void Progress(const StepProgress& progress) override {
    for (RunObserver* o : observers_) o->Progress(progress);
  }
  void Question(std::string_view text, int kind, std::string_view answer) override {
    for (RunObserver* o : observers_) o->Question(text, kind, answer);
  }
  void Message(std::string_view text, std::string_view icon) override {
    for (RunObserver* o : observers_) o->Message(text, icon);
  }
  void RunEnded(const RunEnd& end) override {
    for (RunObserver* o : observers_) o->RunEnded(end);
  }
  void CycleStarted() override {
    for (RunObserver* o : observers_) o->CycleStarted();
  }
  void CycleEnded(const CycleEnd& end) override {
    for (RunObserver* o : observers_) o->CycleEnded(end);
  }

 private:
  std::vector<RunObserver*> observers_;
};

// The words a script reads for an exit code's result class.
std::string_view ExitMeaning(int32_t exitCode);

}  // namespace isp
