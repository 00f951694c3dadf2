// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A simulated device for wire tests: it listens at fixed settings, records
// every byte it hears with its time, and answers as the test tells it.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "sim/device_line.h"

namespace isp::test {

class RecordingDevice : public sim::LineDevice {
 public:
  struct Heard {
    uint64_t timeUs;
    uint8_t byte;
    bool operator==(const Heard&) const = default;
  };

  explicit RecordingDevice(SerialSettings listen = {}) : listen_(listen) {}

  void Attach(sim::DeviceLine& line) override {
    line_ = &line;
    line.Listen(listen_);
  }
  void OnByte(uint8_t byte) override {
    heard.push_back({line_->NowUs(), byte});
    if (onByte) onByte(*line_, byte);
  }
  void OnModemLines(bool dtr, bool rts) override { modemLines.emplace_back(dtr, rts); }

  std::vector<uint8_t> HeardBytes() const {
    std::vector<uint8_t> bytes;
    for (const Heard& h : heard) bytes.push_back(h.byte);
    return bytes;
  }
  sim::DeviceLine& Line() { return *line_; }

  std::vector<Heard> heard;
  std::vector<std::pair<bool, bool>> modemLines;
  std::function<void(sim::DeviceLine&, uint8_t)> onByte;

 private:
  SerialSettings listen_;
  sim::DeviceLine* line_ = nullptr;
};

// Answers every byte with the same byte.
inline void Echo(sim::DeviceLine& line, uint8_t byte) {
  const uint8_t reply[] = {byte};
  line.Send(reply);
}

}  // namespace isp::test
