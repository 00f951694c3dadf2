// SPDX-License-Identifier: GPL-2.0-or-later
// The serial port component: open and configure the selected port, buffered
// writes, single-byte reads, timed discard and the modem lines.

#include <algorithm>
#include <array>
#include <cctype>

#include "link/link.h"
#include "link/port_list.h"

namespace isp {

Parity ParityFromCharacter(char parity) {
  switch (std::toupper(static_cast<unsigned char>(parity))) {
    case 'E': return Parity::Even;
    case 'O': return Parity::Odd;
    default: return Parity::None;
  }
}

bool Link::OpenPort(const std::string& name, uint16_t divisor, char parity) {
  if (portOpen_) RSdone();
  if (name.empty() || divisor == 0) return false;  // no port, or no rate
  const SerialSettings settings{kBaseBaudRate / divisor, ParityFromCharacter(parity)};
  if (!serial_.Open(name, settings)) return false;
  portOpen_ = true;
  portSettings_ = settings;
  hangUpReported_ = false;
  serial_.SetDtr(false);
  serial_.SetRts(false);
  return true;
}

bool Link::RSinit(uint16_t divisor, char parity) {
  outputCount_ = 0;
  if (selectedPort_.empty() || !OpenPort(selectedPort_, divisor, parity)) return false;
  RSsetDTR();
  RSsetRTS();
  return true;
}

void Link::RSdone() {
  if (!portOpen_) return;
  serial_.Close();
  portOpen_ = false;
  portDrained_ = false;
  // Bytes the device sent to a closed port are gone, as in the driver's queue.
  inboxHead_ = inboxCount_ = 0;
}

bool Link::TopUpInbox() {
  if (!portOpen_) return inboxCount_ != 0;
  // The port had nothing more at the last read and no wait has ended since:
  // a read now would find nothing the coming wait does not see at once.
  if (portDrained_) return inboxCount_ != 0;
  for (;;) {
    const std::size_t space = inbox_.size() - inboxCount_;
    if (space == 0) {
      // A full queue overruns: what the device sends now is lost. Reading it
      // keeps the device from signalling input nobody will take; one queue's
      // worth at a time, so that a line that never stops cannot hold us here.
      std::array<uint8_t, 256> lost{};
      for (std::size_t dropped = 0; dropped < inbox_.size() && serial_.Read(lost) == lost.size();
           dropped += lost.size()) {
      }
      break;
    }
    const std::size_t tail = (inboxHead_ + inboxCount_) % inbox_.size();
    const std::size_t chunk = std::min(space, inbox_.size() - tail);
    const std::size_t got = std::min(serial_.Read(std::span(inbox_.data() + tail, chunk)), chunk);
    inboxCount_ = static_cast<uint16_t>(inboxCount_ + got);
    if (got < chunk) {
      portDrained_ = true;
      break;
    }
  }
  return inboxCount_ != 0;
}

bool Link::RSread(uint8_t& b) {
  if (!portOpen_) return false;
  if (inboxCount_ == 0) {
    inboxHead_ = 0;
    inboxCount_ = static_cast<uint16_t>(std::min(serial_.Read(inbox_), inbox_.size()));
    portDrained_ = inboxCount_ < inbox_.size();
    if (inboxCount_ == 0) return false;
  }
  b = inbox_[inboxHead_];
  inboxHead_ = static_cast<uint16_t>((inboxHead_ + 1) % inbox_.size());
  --inboxCount_;
  ++bytesTaken_;
  sleepAtNextWaitUs_ = 0;  // the input was there before any wait for it
  return true;
}

void Link::RSadd(std::span<const uint8_t> bytes) {
  if (!portOpen_) return;
  for (uint8_t b : bytes) {
    if (outputCount_ >= output_.size()) RSflush();
    output_[outputCount_++] = b;
  }
}

void Link::RSflush() {
  if (!portOpen_ || outputCount_ == 0) return;
  // A failed or short write shows as a missing reply; nothing to report here.
  serial_.Write(std::span<const uint8_t>(output_.data(), outputCount_));
  bytesSent_ += outputCount_;
  outputCount_ = 0;
}

void Link::RSwrite(std::span<const uint8_t> bytes) {
  RSadd(bytes);
  RSflush();
}

uint16_t Link::RSclear(uint16_t ms) {
  const auto start = static_cast<uint16_t>(host_.TickCount());
  for (;;) {
    uint8_t discarded = 0;
    const bool got = RSread(discarded);
    if (!got) ProcessEvents();
    const auto elapsed = static_cast<uint16_t>(static_cast<uint16_t>(host_.TickCount()) - start);
    if (elapsed >= ms) return elapsed;
    // Nothing came: block until input, an event or the end of the time.
    if (!got) WaitForActivity(static_cast<uint32_t>(ms - elapsed));
  }
}

void Link::RSsetDTR() {
  if (portOpen_) serial_.SetDtr(true);
}

void Link::RSclrDTR() {
  if (portOpen_) serial_.SetDtr(false);
}

void Link::RSsetRTS() {
  if (portOpen_) serial_.SetRts(true);
}

void Link::RSclrRTS() {
  if (portOpen_) serial_.SetRts(false);
}

bool Link::SelectedPortExists() {
  return !selectedPort_.empty() && PortExists(serial_, selectedPort_);
}

}  // namespace isp
