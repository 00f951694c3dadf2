// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A simulated device on a scripted line, with the tool's side of the
// conversation made by hand: frames, key exchange, and the answers read back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "sim/device_factory.h"
#include "sim/support/hand_frames.h"
#include "sim/support/scripted_line.h"
#include "support/bytes.h"

namespace isp::sim::scripted {

class DeviceFixture {
 public:
  void Make(const DeviceOptions& options) {
    device_ = MakeSimulatedDevice(options);
    ASSERT_NE(device_, nullptr) << CheckDeviceOptions(options);
    line_ = std::make_unique<ScriptedLine>(*device_);
    line_->Settle();
    opening_ = line_->TakeSent();
    tool_ = HandScrambler{0, BuiltInSharedValues().scramblerC1, false};
  }

  // Sends one command frame and returns everything the device answered.
  std::vector<uint8_t> Command(const std::vector<uint8_t>& command) {
    line_->Deliver(HandFrame(command, tool_));
    line_->Settle();
    return line_->TakeSent();
  }

  // The tool's key exchange: three resynchronisation runs, then C4 and the
  // key (the tool's key after adding C2), unscrambled; scrambled from then on.
  std::vector<uint8_t> KeyExchange(uint32_t key) {
    for (int i = 0; i < 3; ++i) line_->Deliver(ResyncBytes());
    tool_.on = false;
    const std::vector<uint8_t> answer =
        Command({0xC4, static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                 static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 24)});
    tool_.key = key;
    tool_.on = true;
    return answer;
  }

  SimulatedDevice& Device() { return *device_; }
  ScriptedLine& Line() { return *line_; }
  HandScrambler& Tool() { return tool_; }
  const std::vector<uint8_t>& Opening() const { return opening_; }

 private:
  std::unique_ptr<SimulatedDevice> device_;
  std::unique_ptr<ScriptedLine> line_;
  HandScrambler tool_;
  std::vector<uint8_t> opening_;
};

inline std::vector<uint8_t> Ack() { return {0x2B}; }

using test::Concat;

}  // namespace isp::sim::scripted
