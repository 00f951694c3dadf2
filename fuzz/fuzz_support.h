// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Pieces the fuzz targets share: an operator that declines everything, a
// scratch file per process, the trap that reports a broken rule, and a port
// that hands the link bytes the fuzzer chose, paced in virtual time.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/operator.h"
#include "host/serial_device.h"
#include "sim/sim_clock.h"

namespace isp::fuzz {

// A rule the code under test broke: say which, then stop so the fuzzer keeps the input.
[[noreturn]] inline void Trap(std::string_view rule, std::string_view detail = {}) {
  std::fprintf(stderr, "FUZZ RULE BROKEN: %.*s\n%.*s\n", static_cast<int>(rule.size()), rule.data(),
               static_cast<int>(detail.size()), detail.data());
  __builtin_trap();
}

inline void Require(bool holds, std::string_view rule, std::string_view detail = {}) {
  if (!holds) Trap(rule, detail);
}

// A command line as the fuzzer writes it: the arguments split at NUL bytes.
inline std::vector<std::string> SplitAtNul(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  return args;
}


// Answers No to every question and cancels every choice, as a run without a screen does.
struct DecliningOperator : Operator {
  Answer Ask(std::string_view, int kind) override { return kind >= 1 && kind <= 4 ? Answer::No : Answer::Ok; }
  void ShowMessage(std::string_view, MessageIcon) override {}
  ListChoice ChooseFromList(std::string_view, std::string_view, const std::vector<std::string>&) override {
    return {};
  }
  ListChoice ChooseCardAddress(std::string_view, const std::vector<std::string>&, std::size_t) override {
    return {};
  }
  std::optional<std::string> InputText(std::string_view, std::string_view, std::string_view) override {
    return std::nullopt;
  }
  bool ChoosePortDialog(const PortDialogOffer&, PortOptions&, std::string&) override { return false; }
};

// The scratch folder of this process under the temporary folder, removed
// with what it holds when the process ends.
class ScratchFolder {
 public:
  ScratchFolder()
      : path_(std::filesystem::temp_directory_path() / ("isp-fuzz-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A file of this process's scratch folder, named for `what`.
inline std::string ScratchPath(std::string_view what) {
  static const ScratchFolder folder;
  return (folder.path() / std::string(what)).string();
}

inline void WriteFile(const std::string& path, std::span<const uint8_t> head, std::span<const uint8_t> tail = {}) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
}

// The tool's port with the fuzzer's bytes on the line: they arrive in chunks
// of `chunk` bytes, one chunk every `gapUs` of virtual time from `startUs`.
// It tells the clock it has input only while it holds bytes to hand out, so a
// wait that wakes for input always finds some. Writes go nowhere.
class ScriptedPort : public SerialDevice, public sim::SimInputSource {
 public:
  ScriptedPort(sim::SimClock& clock, std::span<const uint8_t> line, std::size_t chunk, uint64_t gapUs,
               uint64_t startUs = 0)
      : clock_(clock) {
    clock_.AddInputSource(this);
    Append(line, chunk, gapUs, startUs);
  }
  ~ScriptedPort() override { clock_.RemoveInputSource(this); }
  ScriptedPort(const ScriptedPort&) = delete;
  ScriptedPort& operator=(const ScriptedPort&) = delete;

  // More bytes on the line after what is already scheduled; returns when the last arrives.
  uint64_t Append(std::span<const uint8_t> line, std::size_t chunk, uint64_t gapUs, uint64_t startUs) {
    uint64_t at = std::max(startUs, lastArrivalUs_);
    for (std::size_t from = 0; from < line.size(); from += chunk) {
      const std::vector<uint8_t> piece(line.begin() + static_cast<std::ptrdiff_t>(from),
                                       line.begin() + static_cast<std::ptrdiff_t>(std::min(line.size(), from + chunk)));
      at += gapUs;
      clock_.Schedule(at, [this, piece] { arrived_.insert(arrived_.end(), piece.begin(), piece.end()); });
    }
    lastArrivalUs_ = at;
    return at;
  }

  bool Open(const std::string&, SerialSettings) override {
    open_ = true;
    return true;
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  std::size_t Read(std::span<uint8_t> out) override {
    std::size_t n = 0;
    while (n < out.size() && !arrived_.empty()) {
      out[n++] = arrived_.front();
      arrived_.pop_front();
    }
    return n;
  }
  bool Write(std::span<const uint8_t> bytes) override {
    written_ += bytes.size();
    return open_;
  }
  void SetDtr(bool) override {}
  void SetRts(bool) override {}
  std::vector<std::string> ListPorts() override { return {"COM1"}; }

  bool HasInput() const override { return !arrived_.empty(); }
  std::size_t Written() const { return written_; }

 private:
  sim::SimClock& clock_;
  std::deque<uint8_t> arrived_;
  uint64_t lastArrivalUs_ = 0;
  std::size_t written_ = 0;
  bool open_ = false;
};

}  // namespace isp::fuzz
