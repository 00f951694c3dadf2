// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Runs one simulated device in real time on a pseudo-terminal, so the tool
// (or a test) talks to it through an ordinary serial device path.
//
// A pseudo-terminal passes bytes at once whatever the rate, so the front end
// paces the line itself: a byte from the tool reaches the device only after
// its wire time at the rate the tool set on the terminal, and only when the
// device listens at that rate (parity cannot be seen on a pseudo-terminal; the
// device's own parity counts). Replies leave at the device's rate after the
// turnaround. The wire-time rules are those of the virtual-time wire.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>

#include "sim/device_line.h"
#include "sim/wire_timing.h"

namespace isp::sim {

struct PtyFrontEndOptions {
  // When both are set, a link aliasDir/aliasName (e.g. COM7) leads to the
  // terminal while it exists.
  std::filesystem::path aliasDir;
  std::string aliasName;
  uint64_t turnaroundUs = 0;  // before the first byte of a reply on an idle line
  // The alias a re-enumerated device's port comes back under (empty: the same).
  std::string aliasNameAfterReenumeration = {};
};

class PtyFrontEnd : public DeviceLine {
 public:
  // Creates the terminal and its link and attaches the device; throws
  // std::system_error when the system refuses.
  explicit PtyFrontEnd(LineDevice& device, PtyFrontEndOptions options = {});
  ~PtyFrontEnd() override;
  PtyFrontEnd(const PtyFrontEnd&) = delete;
  PtyFrontEnd& operator=(const PtyFrontEnd&) = delete;

  // The path the tool opens (/dev/pts/N); a new one after the device re-enumerated.
  const std::string& TerminalPath() const { return terminalPath_; }
  bool Away() const { return away_; }

  // Serves the device until Stop() or until the device unplugs.
  void Run();
  // Ends Run(); safe from any thread and from a signal handler.
  void Stop();

  bool IsUnplugged() const { return unplugged_; }
  uint64_t BytesHeard() const { return bytesHeard_; }
  uint64_t BytesNotHeard() const { return bytesNotHeard_; }  // sent at another rate
  uint64_t RepliesLost() const { return repliesLost_; }      // the tool's queue was full

  // The device's side; called on the thread that runs Run() (or before it starts).
  uint64_t NowUs() override;  // the device's clock
  void Listen(SerialSettings settings) override;
  void Send(std::span<const uint8_t> bytes) override;
  void CallAt(uint64_t timeUs, std::function<void()> action) override;
  void Unplug() override;
  // A re-enumerating device: the terminal and its alias go away; Reappear
  // makes a new terminal and links the alias (or its new name) to it.
  void Vanish() override;
  void Reappear() override;

 private:
  static uint64_t RealNowUs();
  void OpenTerminal();
  void LinkAlias(const std::string& name);
  void ReadFromTool();
  void RunDueActions();
  uint32_t ToolRate() const;
  void CloseTerminal();

  LineDevice& device_;
  PtyFrontEndOptions options_;
  int masterFd_ = -1;
  int terminalFd_ = -1;  // our own descriptor of the tool's end, to read its rate
  int stopFd_ = -1;
  std::string terminalPath_;
  std::filesystem::path aliasPath_;
  SerialSettings deviceSettings_;
  WirePacer toDevice_;
  WirePacer toTool_;
  uint64_t nextSequence_ = 0;
  // While an action runs, the device's clock reads the time the action was due,
  // not when this process got round to it: a late wake-up of the simulator
  // must not make every reply of the device late as well.
  bool inAction_ = false;
  uint64_t actionDueUs_ = 0;
  std::map<std::pair<uint64_t, uint64_t>, std::function<void()>> actions_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> unplugged_{false};
  bool away_ = false;
  uint64_t terminalGeneration_ = 0;  // bytes read from a terminal that went away are lost
  std::atomic<uint64_t> bytesHeard_{0};
  std::atomic<uint64_t> bytesNotHeard_{0};
  std::atomic<uint64_t> repliesLost_{0};
};

}  // namespace isp::sim
