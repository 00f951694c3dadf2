// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One thing a device's running program does on its serial line: listen for
// its entry, send a challenge, answer a record or an exchange. The program
// starts and stops its parts with itself and hands every byte it hears to
// each of them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "common/shared_values.h"
#include "sim/device_counters.h"
#include "sim/device_options.h"
#include "sim/device_output.h"
#include "sim/device_routes.h"

namespace isp::sim {

// The wake-up burst the tool sends before a key or a message.
constexpr uint8_t kWakeUpByte = 0xFF;
constexpr std::size_t kWakeUpCount = 8;

struct ProgramContext {
  const DeviceOptions& options;
  const SharedValues& values;
  const DeviceRoute& route;
  DeviceOutput& output;
  DeviceCounters& counters;
  // Hands the line to the boot loader: it talks at `settings` once the
  // program's last answer has left, and greets as told.
  std::function<void(SerialSettings settings, Greeting greeting)> enterBootLoader;

  // An entry was heard at `heardBaud`: the boot loader takes over as the
  // route says, without parity, `delayUs` later (none: the route's delay).
  void EnterAfterEntry(uint32_t heardBaud, std::optional<uint64_t> delayUs = std::nullopt) const;
};

class ProgramPart {
 public:
  virtual ~ProgramPart() = default;
  virtual void Start() {}
  virtual void Stop() {}
  virtual void OnByte(uint8_t byte) = 0;
};

}  // namespace isp::sim
