// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The option registers beside a device's program memory: region registers
// (boot loaders from module version 5.00), the protection and option bytes
// of the based families, and the register answers of the families whose
// boot loader reports its chip's option bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/shared_values.h"
#include "packages/processor_family.h"

namespace isp::sim {

inline constexpr std::size_t kOptionByteCount = 7;

using RegionRegisters = std::array<uint8_t, 8>;

// The region registers of the four known presets, by letter: W, B, G, Y.
std::optional<RegionRegisters> RegionPreset(char letter);

struct OptionRegisterSetup {
  Family family = Family::P448;
  int moduleVersion = 0;
  std::array<uint8_t, 8> regionRegisters{};
  std::array<uint8_t, kOptionByteCount> optionBytes{};  // what the package asks for
  bool memoryProtected = false;
  bool protectionStuck = false;  // lifting the protection has no effect
  WordTransform checkTransform;
};

class OptionRegisterModel {
 public:
  explicit OptionRegisterModel(const OptionRegisterSetup& setup);

  struct Answer {
    bool handled = false;        // the command belongs to the registers
    bool acknowledge = false;    // answer "+"
    std::vector<uint8_t> reply;  // answer these bytes
    bool restart = false;        // the device restarts into its boot loader
    bool eraseMemory = false;    // lifting this protection wipes the program
  };
  Answer Handle(std::span<const uint8_t> command);

  bool MemoryProtected() const { return protected_; }
  const std::array<uint8_t, 8>& RegionRegisters() const { return region_; }
  const std::array<uint8_t, kOptionByteCount>& OptionBytes() const { return optionBytes_; }

 private:
  Answer RegionCommand(std::span<const uint8_t> command);
  Answer BasedFamilyCommand(std::span<const uint8_t> command);
  Answer LegacyFamilyCommand(std::span<const uint8_t> command);
  Answer ChipRegisterCommand(std::span<const uint8_t> command);
  std::vector<uint8_t> BasedFamilyReply() const;
  void LiftProtection() { protected_ = protected_ && setup_.protectionStuck; }

  OptionRegisterSetup setup_;
  std::array<uint8_t, 8> region_;
  std::array<uint8_t, kOptionByteCount> optionBytes_;
  bool protected_;
  uint32_t regionCheck_ = 0;
};

}  // namespace isp::sim
