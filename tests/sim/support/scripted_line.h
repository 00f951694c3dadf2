// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A serial line for device tests: the test delivers bytes at chosen settings,
// moves time forward, and reads what the device sent and when.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/device_line.h"

namespace isp::sim::scripted {

class ScriptedLine : public DeviceLine {
 public:
  struct SentByte {
    uint8_t byte;
    uint64_t timeUs;
    SerialSettings settings;
  };

  explicit ScriptedLine(LineDevice& device) : device_(device) { device_.Attach(*this); }

  // The device's side.
  uint64_t NowUs() override { return nowUs_; }
  void Listen(SerialSettings settings) override {
    settings_ = settings;
    listenLog_.push_back({nowUs_, settings});
  }
  void Send(std::span<const uint8_t> bytes) override {
    if (unplugged_) return;
    for (uint8_t b : bytes) sent_.push_back({b, nowUs_, settings_});
  }
  void CallAt(uint64_t timeUs, std::function<void()> action) override {
    actions_.emplace(std::make_pair(std::max(timeUs, nowUs_), sequence_++), std::move(action));
  }
  void Unplug() override { unplugged_ = true; }

  // The tool's side. Bytes sent at settings other than the device's are not
  // heard; each heard byte takes `byteUs` on the line before the next.
  void Deliver(std::span<const uint8_t> bytes, SerialSettings at, uint64_t byteUs = 0) {
    for (uint8_t b : bytes) {
      Advance(byteUs);
      if (unplugged_) return;
      if (at != settings_) {
        ++notHeard_;
        continue;
      }
      device_.OnByte(b);
    }
  }
  void Deliver(std::span<const uint8_t> bytes) { Deliver(bytes, settings_); }
  void Deliver(const std::string& text) {
    Deliver(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }

  // Runs what falls due within `us`.
  void Advance(uint64_t us) {
    const uint64_t until = nowUs_ + us;
    while (!actions_.empty() && actions_.begin()->first.first <= until) {
      auto next = actions_.begin();
      nowUs_ = next->first.first;
      std::function<void()> action = std::move(next->second);
      actions_.erase(next);
      action();
    }
    nowUs_ = until;
  }
  // Runs everything scheduled (bounded, so a device that keeps scheduling
  // cannot hang a test).
  void Settle(uint64_t limitUs = 60'000'000) { Advance(limitUs); }

  // What the device sent since the last call.
  std::vector<uint8_t> TakeSent() {
    std::vector<uint8_t> bytes;
    for (std::size_t i = taken_; i < sent_.size(); ++i) bytes.push_back(sent_[i].byte);
    taken_ = sent_.size();
    return bytes;
  }
  std::string TakeText() {
    const std::vector<uint8_t> bytes = TakeSent();
    return std::string(bytes.begin(), bytes.end());
  }
  const std::vector<SentByte>& Sent() const { return sent_; }

  SerialSettings Settings() const { return settings_; }
  const std::vector<std::pair<uint64_t, SerialSettings>>& ListenLog() const { return listenLog_; }
  bool Unplugged() const { return unplugged_; }
  uint64_t NotHeard() const { return notHeard_; }

 private:
  LineDevice& device_;
  uint64_t nowUs_ = 0;
  SerialSettings settings_{};
  std::vector<std::pair<uint64_t, SerialSettings>> listenLog_;
  std::vector<SentByte> sent_;
  std::size_t taken_ = 0;
  std::map<std::pair<uint64_t, uint64_t>, std::function<void()>> actions_;
  uint64_t sequence_ = 0;
  bool unplugged_ = false;
  uint64_t notHeard_ = 0;
};

}  // namespace isp::sim::scripted
