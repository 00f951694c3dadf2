// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A host with a manual clock and a scripted serial device, for unit tests of
// the link. Time is virtual: it moves only when the link waits for activity or
// sleeps, and a wait jumps straight to the next scripted input or event. The
// device records every open, write and modem-line change with its time, and
// answers writes through a callback.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/shared_values.h"
#include "host/host.h"
#include "host/serial_device.h"
#include "link/link.h"
#include "packages/package_set.h"
#include "state/cycle_state.h"
#include "support/recording_status.h"
#include "support/scripted_operator.h"

namespace isp::test {

inline std::vector<uint8_t> BytesOf(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The bytes between 00 00 00 and 00 69 of an ISP command frame with the
// stuffing removed: n, the command as sent, A, B. None when malformed.
inline std::optional<std::vector<uint8_t>> UnstuffCommandFrame(std::span<const uint8_t> wire) {
  if (wire.size() < 5 || wire[0] != 0 || wire[1] != 0 || wire[2] != 0) return std::nullopt;
  std::vector<uint8_t> inner;
  for (std::size_t i = 3; i < wire.size(); ++i) {
    if (wire[i] != 0x00) {
      inner.push_back(wire[i]);
      continue;
    }
    if (i + 1 >= wire.size()) return std::nullopt;
    if (wire[i + 1] == 0x69) {
      if (i + 2 != wire.size() || inner.empty() || inner.size() != inner[0] + 3u) return std::nullopt;
      return inner;
    }
    if (wire[i + 1] != 0x55) return std::nullopt;  // a zero must be stuffed
    inner.push_back(0x00);
    ++i;
  }
  return std::nullopt;
}

class ManualClockHost : public Host {
 public:
  // Virtual time after which the test is stuck: the wait throws.
  static constexpr uint64_t kTimeLimitMs = 50'000'000;
  static constexpr uint64_t kEventCallLimit = 50'000'000;

  uint32_t now = 0;
  uint64_t processEventsCalls = 0;
  uint64_t waitCalls = 0;
  std::vector<uint32_t> sleeps;
  // When the next scripted input arrives; set by the serial device.
  std::function<std::optional<uint32_t>()> nextInput;

  // Runs `action` in the first ProcessEvents at or after `time`.
  void At(uint32_t time, std::function<void()> action) {
    events_.emplace(time, std::move(action));
  }
  void After(uint32_t delayMs, std::function<void()> action) { At(now + delayMs, std::move(action)); }

  void Advance(uint32_t ms) {
    now += ms;
    elapsed_ += ms;
    if (elapsed_ > kTimeLimitMs) throw std::runtime_error("virtual time limit: the link is stuck");
  }

  uint32_t TickCount() override { return now; }

  void ProcessEvents() override {
    if (++processEventsCalls > kEventCallLimit) throw std::runtime_error("event loop spins");
    while (!events_.empty() && events_.begin()->first <= now) {
      auto action = std::move(events_.begin()->second);
      events_.erase(events_.begin());
      action();
    }
  }

  void WaitForActivity(uint32_t maxMs) override {
    ++waitCalls;
    uint32_t target = now + maxMs;
    if (!events_.empty()) target = std::min(target, std::max(now, events_.begin()->first));
    if (nextInput) {
      if (std::optional<uint32_t> input = nextInput()) target = std::min(target, std::max(now, *input));
    }
    Advance(target - now);
  }

  void Sleep(uint32_t ms) override {
    sleeps.push_back(ms);
    Advance(ms);
  }

  uint32_t Random(uint32_t range) override {
    seed_ = seed_ * 1103515245u + 12345u;
    return range == 0 ? 0 : (seed_ >> 8) % range;
  }

 private:
  std::multimap<uint32_t, std::function<void()>> events_;
  uint64_t elapsed_ = 0;
  uint32_t seed_ = 1;
};

// One thing the link did to the port.
struct WireRecord {
  enum class Kind { Open, Close, Write, Dtr, Rts };
  Kind kind = Kind::Write;
  uint32_t time = 0;
  std::string port;
  SerialSettings settings;
  std::vector<uint8_t> bytes;
  bool on = false;
};

class FakeSerial : public SerialDevice {
 public:
  explicit FakeSerial(ManualClockHost& host) : host_(host) {
    host_.nextInput = [this]() -> std::optional<uint32_t> {
      if (!open_ || input_.empty()) return std::nullopt;
      return input_.front().first;
    };
  }
  FakeSerial(const FakeSerial&) = delete;
  FakeSerial& operator=(const FakeSerial&) = delete;
  ~FakeSerial() override { host_.nextInput = nullptr; }

  std::vector<std::string> ports{"COM1"};
  std::set<std::string> refusedPorts;
  // What OpenProblem says after a refused port, and what DescribePort tells per port.
  std::string refusal = "busy: held by process 42 (minicom)";
  std::map<std::string, std::string> descriptions;

  std::string OpenProblem() const override { return problem_; }
  std::string DescribePort(const std::string& name) override {
    const auto found = descriptions.find(name);
    return found == descriptions.end() ? std::string() : found->second;
  }
  // Called after every write with the written bytes; may Feed a reply.
  std::function<void(std::span<const uint8_t>)> onWrite;
  std::vector<WireRecord> log;
  std::size_t readCalls = 0;

  // Bytes that reach the port `delayMs` from now, in order after earlier ones.
  void Feed(std::span<const uint8_t> bytes, uint32_t delayMs = 0) {
    uint32_t at = host_.now + delayMs;
    if (!input_.empty()) at = std::max(at, input_.back().first);
    for (uint8_t b : bytes) input_.emplace_back(at, b);
  }
  void Feed(std::string_view text, uint32_t delayMs = 0) { Feed(BytesOf(text), delayMs); }

  bool IsOpenNow() const { return open_; }
  const SerialSettings& Settings() const { return settings_; }
  std::size_t PendingInput() const { return input_.size(); }

  // Every written byte, in order.
  std::vector<uint8_t> Written() const {
    std::vector<uint8_t> all;
    for (const WireRecord& r : log) {
      if (r.kind == WireRecord::Kind::Write) all.insert(all.end(), r.bytes.begin(), r.bytes.end());
    }
    return all;
  }

  // Each write call's bytes.
  std::vector<std::vector<uint8_t>> Writes() const {
    std::vector<std::vector<uint8_t>> writes;
    for (const WireRecord& r : log) {
      if (r.kind == WireRecord::Kind::Write) writes.push_back(r.bytes);
    }
    return writes;
  }

  std::vector<WireRecord> Records(WireRecord::Kind kind) const {
    std::vector<WireRecord> selected;
    for (const WireRecord& r : log) {
      if (r.kind == kind) selected.push_back(r);
    }
    return selected;
  }

  bool Open(const std::string& name, SerialSettings settings) override {
    log.push_back({WireRecord::Kind::Open, host_.now, name, settings, {}, false});
    DropArrived();
    problem_.clear();
    if (refusedPorts.count(name) != 0 ||
        std::find(ports.begin(), ports.end(), name) == ports.end()) {
      open_ = false;
      problem_ = refusedPorts.count(name) != 0 ? refusal : "missing: " + name + " is not there";
      return false;
    }
    open_ = true;
    settings_ = settings;
    return true;
  }

  void Close() override {
    log.push_back({WireRecord::Kind::Close, host_.now, {}, settings_, {}, false});
    open_ = false;
    DropArrived();
  }

  bool IsOpen() const override { return open_; }

  std::size_t Read(std::span<uint8_t> out) override {
    ++readCalls;
    if (!open_) return 0;
    std::size_t n = 0;
    while (n < out.size() && !input_.empty() && input_.front().first <= host_.now) {
      out[n++] = input_.front().second;
      input_.pop_front();
    }
    return n;
  }

  bool Write(std::span<const uint8_t> bytes) override {
    log.push_back({WireRecord::Kind::Write, host_.now, {}, settings_,
                   std::vector<uint8_t>(bytes.begin(), bytes.end()), false});
    if (!open_) return false;
    if (onWrite) onWrite(bytes);
    return true;
  }

  void SetDtr(bool on) override { log.push_back({WireRecord::Kind::Dtr, host_.now, {}, settings_, {}, on}); }
  void SetRts(bool on) override { log.push_back({WireRecord::Kind::Rts, host_.now, {}, settings_, {}, on}); }

  std::vector<std::string> ListPorts() override { return ports; }

 private:
  // Bytes that reached a closed port are lost.
  void DropArrived() {
    while (!input_.empty() && input_.front().first <= host_.now) input_.pop_front();
  }

  ManualClockHost& host_;
  bool open_ = false;
  std::string problem_;
  SerialSettings settings_;
  std::deque<std::pair<uint32_t, uint8_t>> input_;
};

// Shared values with known scrambler constants.
inline SharedValues LinkTestValues() {
  SharedValues values = BuiltInSharedValues();
  values.scramblerC1 = 0x3C6EF372;
  values.scramblerC2 = 0x9E3779B9;
  return values;
}

// Everything a Link needs, wired to the fakes, with port "COM1" selected.
struct LinkRig {
  CycleState state;
  ManualClockHost host;
  FakeSerial serial{host};
  ScriptedOperator op;
  RecordingStatus status;
  SharedValues values = LinkTestValues();
  PackageSet packages;
  Link link{state, host, serial, op, status, values, packages};

  LinkRig() { link.SelectPort("COM1"); }

  // Opens COM1 at 19200 and forgets the log of that.
  void OpenQuietly(uint16_t divisor = kBaud19200) {
    link.RSinit(divisor, 'N');
    serial.log.clear();
  }

  // Keeps the countdown exact from the next pump step on.
  void SyncTick() { state.LastTick = host.now; }
};

}  // namespace isp::test
