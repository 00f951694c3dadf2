// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/device_output.h"

#include <algorithm>
#include <vector>

#include "sim/boot_loader_commands.h"

namespace isp::sim {

namespace {

// A flood goes out in chunks of this many bytes, each queued once the one
// before has left: the line never rests, and few events stand in the queue.
constexpr std::size_t kFloodChunkBytes = 32;

}  // namespace

DeviceOutput::~DeviceOutput() { alive_.reset(); }

void DeviceOutput::Attach(DeviceLine& line) {
  line_ = &line;
  unplugged_ = false;
  nextFreeUs_ = line.NowUs();
}

uint64_t DeviceOutput::NowUs() { return line_ ? line_->NowUs() : 0; }

uint64_t DeviceOutput::ByteTimeUs() const {
  if (line_ && !line_->PacesBytes()) return 0;
  const uint64_t bits = settings_.parity == Parity::None ? 10 : 11;
  const uint64_t baud = std::max<uint32_t>(settings_.baud, 1);
  // Rounds up so that queued bytes do not overlap: 10 bits at 19200 take 520.8 us and count as
  // 521, 11 bits count as 573.
  return (bits * 1'000'000 + baud - 1) / baud;
}

void DeviceOutput::After(uint64_t delayUs, std::function<void()> action, bool afterOutput) {
  if (!line_) return;
  const uint64_t now = line_->NowUs();
  uint64_t when = now + delayUs;
  // The delay runs from the end of the queue: at 1000 with a delay of 200 and the queue busy until
  // 5000, the action runs at 5200 instead of 1200. Output queued later does not move it.
  if (afterOutput) when = std::max(when, nextFreeUs_ + delayUs);
  std::weak_ptr<bool> alive = alive_;
  line_->CallAt(when, [alive, action = std::move(action)] {
    if (alive.lock()) action();
  });
}

void DeviceOutput::Send(std::span<const uint8_t> bytes, uint64_t delayUs) {
  if (!line_ || unplugged_ || silent_ || bytes.empty()) return;
  // Faults strike when the answer is queued, so the dice follow the order of calls and dropped
  // bytes take up no wire time.
  FaultInjector::Mangled mangled = faults_.Mangle(bytes);
  counters_.bytesSent += static_cast<uint32_t>(mangled.bytes.size());
  counters_.bytesDropped += mangled.dropped;
  counters_.bytesCorrupted += mangled.corrupted;
  if (mangled.bytes.empty()) return;

  const uint64_t now = line_->NowUs();
  // Delays overlap with the wait for the queue instead of adding to it: at 1000 with 1000 of
  // turnaround and the queue busy until 5000, the answer starts at 5000.
  const uint64_t when =
      std::max(now + delayUs + turnaroundUs_ + faults_.Faults().replyDelayUs, nextFreeUs_);
  nextFreeUs_ = when + ByteTimeUs() * mangled.bytes.size();
  if (when <= now) {
    line_->Send(mangled.bytes);
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  line_->CallAt(when, [this, alive, bytes = std::move(mangled.bytes)] {
    // The device may be unplugged while the answer waits. Silence is not checked here, so answers
    // queued before FallSilent still leave.
    if (alive.lock() && !unplugged_) line_->Send(bytes);
  });
}

void DeviceOutput::SendAck(uint64_t delayUs) {
  if (!line_ || unplugged_ || silent_) return;
  // Acknowledgements suppressed by the return above do not advance the injector's count, which
  // lostAcks refers to.
  if (faults_.LoseNextAck()) {
    ++counters_.acksLost;
    return;
  }
  ++counters_.acksSent;
  const uint8_t ack = kAck;
  Send(std::span<const uint8_t>(&ack, 1), delayUs);
}

void DeviceOutput::Listen(SerialSettings settings) {
  settings_ = settings;
  if (line_ && !unplugged_) line_->Listen(settings);
}

void DeviceOutput::ListenAfterOutput(SerialSettings settings) {
  if (!line_) {
    settings_ = settings;
    return;
  }
  if (nextFreeUs_ <= line_->NowUs()) {
    Listen(settings);
    return;
  }
  // A byte's worth of margin: the new rate must not catch the last answer.
  After(
      ByteTimeUs(), [this, settings] { Listen(settings); }, true);
}

void DeviceOutput::Flood(std::function<uint8_t()> noise) {
  if (!line_ || unplugged_ || flooding_) return;
  flooding_ = true;
  // Silence stops Send and SendAck, while FloodChunk writes to the line directly and so also
  // bypasses Mangle.
  silent_ = true;
  noise_ = std::move(noise);
  FloodChunk();
}

void DeviceOutput::FloodChunk() {
  if (!line_ || unplugged_ || !flooding_) return;
  std::vector<uint8_t> chunk(kFloodChunkBytes);
  for (uint8_t& b : chunk) b = noise_();
  const uint64_t when = std::max(line_->NowUs(), nextFreeUs_);
  nextFreeUs_ = when + ByteTimeUs() * chunk.size();
  std::weak_ptr<bool> alive = alive_;
  line_->CallAt(when, [this, alive, chunk = std::move(chunk)] {
    // Returning here ends the chain, since each chunk is what queues the next. Speak ends a flood
    // this way by clearing flooding_.
    if (!alive.lock() || unplugged_ || !flooding_) return;
    counters_.floodBytes += chunk.size();
    line_->Send(chunk);
    FloodChunk();
  });
}

void DeviceOutput::Unplug() {
  if (!line_ || unplugged_) return;
  unplugged_ = true;
  line_->Unplug();
}

}  // namespace isp::sim
