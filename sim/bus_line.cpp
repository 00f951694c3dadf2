// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/bus_line.h"

#include <algorithm>

#include "sim/device_routes.h"

namespace isp::sim {

ExpanderBus::ExpanderBus(BusOptions options) : options_(std::move(options)), dice_(options_.seed) {
  for (const BusExpanderOptions& e : options_.expanders) {
    // The callback holds a pointer to this bus, so the bus must stay in place as long as its
    // expanders.
    expanders_.push_back(std::make_unique<BusExpander>(
        e, [this](uint16_t address, std::vector<uint8_t> message) { Emit(address, std::move(message)); }));
  }
}

ExpanderBus::~ExpanderBus() = default;

void ExpanderBus::Attach(DeviceLine& line) {
  line_ = &line;
  line.Listen(SerialSettings{kBusBaud, Parity::None});
  for (auto& expander : expanders_) expander->Attach(line);
}

const BusExpander* ExpanderBus::At(uint16_t address) const {
  for (const auto& expander : expanders_) {
    if (expander->Address() == address) return expander.get();
  }
  return nullptr;
}

void ExpanderBus::OnByte(uint8_t byte) {
  const std::optional<BusFrame> frame = reader_.Push(byte);
  if (!frame) return;
  ++framesHeard_;
  heard_.push_back(*frame);
  for (auto& expander : expanders_) expander->OnFrame(frame->address, frame->message);
}

void ExpanderBus::Emit(uint16_t address, std::vector<uint8_t> message) {
  if (!line_) return;
  const uint64_t at = line_->NowUs() + options_.turnaroundUs;
  auto& batch = pending_[at];
  batch.push_back(EncodeBusFrame(address, message));
  // Only the first frame of a moment books a Flush; later ones join its batch. With a turnaround
  // of 1000, two replies made at 5000 both leave at 6000 and collide.
  if (batch.size() == 1) line_->CallAt(at, [this, at] { Flush(at); });
}

void ExpanderBus::Flush(uint64_t atUs) {
  const auto found = pending_.find(atUs);
  if (found == pending_.end()) return;
  // The batch leaves the map before anything is sent, so a reply that arrives during Send starts a
  // batch of its own.
  std::vector<std::vector<uint8_t>> frames = std::move(found->second);
  pending_.erase(found);
  if (frames.size() == 1) {
    line_->Send(frames.front());
    return;
  }
  ++collisions_;
  std::size_t longest = 0;
  for (const auto& f : frames) longest = std::max(longest, f.size());
  std::vector<uint8_t> mixed;
  for (std::size_t i = 0; i < longest; ++i) {
    std::vector<uint8_t> candidates;
    for (const auto& f : frames) {
      // Past the end of a shorter frame only the longer ones supply bytes. Since i stays below the
      // longest size, there is at least one candidate and the modulo never divides by zero.
      if (i < f.size()) candidates.push_back(f[i]);
    }
    mixed.push_back(candidates[dice_() % candidates.size()]);
  }
  line_->Send(mixed);
}

BusExpanderOptions ExpanderAt(uint16_t address, uint16_t type, Family family,
                              std::vector<uint8_t> program, uint64_t seed) {
  BusExpanderOptions e;
  e.address = address;
  e.device = DeviceOptionsForType(type);
  e.device.deviceType = type;
  e.device.family = family;
  e.device.program = std::move(program);
  e.device.faults.seed = seed;
  // Mixing in the address gives expanders with one seed different dice, while the same seed and
  // address repeat the same data bytes.
  std::mt19937_64 dice(seed ^ address);
  e.dataA = static_cast<uint8_t>(dice());
  e.dataB = static_cast<uint8_t>(dice());
  return e;
}

}  // namespace isp::sim
