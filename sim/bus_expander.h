// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One expander on the RS-485 bus: its bus address, its program and boot
// loader (a simulated device of its type), and what it answers on the bus.
// Running its program it answers the normal-mode search probes and takes the
// entry command; in ISP mode it answers the ISP-mode probes, "Y" with its
// type, "W" with its identity block, and hands the other commands to its boot
// loader. Faults: an entry only when addressed (a late expander), an identity
// block it never sends, silence after a page.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/device_line.h"
#include "sim/device_options.h"
#include "sim/simulated_device.h"

namespace isp::sim {

struct BusExpanderOptions {
  uint16_t address = 0;
  DeviceOptions device;       // type, family, program (with its identity block), faults
  uint8_t dataA = 0x5A;       // the two data bytes of its identify answer
  uint8_t dataB = 0xC3;
  bool lateEntry = false;     // deaf to the entry broadcast: enters only when addressed
  bool identityUnreadable = false;  // never answers "W"
};

class BusExpander {
 public:
  // `emit` puts a reply message on the bus (the bus frames it).
  using Emit = std::function<void(uint16_t address, std::vector<uint8_t> message)>;

  BusExpander(BusExpanderOptions options, Emit emit);
  ~BusExpander();
  BusExpander(const BusExpander&) = delete;
  BusExpander& operator=(const BusExpander&) = delete;

  // The bus line the expander's replies take their time from.
  void Attach(DeviceLine& busLine);
  // A whole frame heard on the bus.
  void OnFrame(uint16_t address, std::span<const uint8_t> message);

  uint16_t Address() const { return options_.address; }
  bool InIspMode() const;
  const SimulatedDevice& Device() const { return *device_; }
  // False when the device options were refused (it then answers nothing).
  bool HasDevice() const { return device_ != nullptr; }
  const BusExpanderOptions& Options() const { return options_; }
  // Probes, identify and block answers sent.
  uint32_t ProbesAnswered() const { return probesAnswered_; }
  uint32_t Identifications() const { return identifications_; }

 private:
  class Port;
  void Answer(std::vector<uint8_t> message);
  void EnterIsp();
  void AnswerIdentify();

  BusExpanderOptions options_;
  Emit emit_;
  std::unique_ptr<Port> port_;
  std::unique_ptr<SimulatedDevice> device_;
  uint32_t probesAnswered_ = 0;
  uint32_t identifications_ = 0;
};

}  // namespace isp::sim
