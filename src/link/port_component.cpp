// SPDX-License-Identifier: GPL-2.0-or-later
// The serial port component: open and configure a port, buffered writes,
// the input queue and the modem lines.

#include "link/port_component.h"

#include <algorithm>
#include <cctype>

#include "devices/line_rates.h"
#include "link/port_list.h"

namespace isp {

Parity ParityFromCharacter(char parity) {
  switch (std::toupper(static_cast<unsigned char>(parity))) {
    case 'E': return Parity::Even;
    case 'O': return Parity::Odd;
    default: return Parity::None;
  }
}

bool PortComponent::Open(const std::string& name, uint16_t divisor, char parity) {
  if (open_) Close();
  if (name.empty() || divisor == 0) return false;  // no port, or no rate
  const SerialSettings settings{kBaseBaudRate / divisor, ParityFromCharacter(parity)};
  if (!serial_.Open(name, settings)) return false;
  open_ = true;
  settings_ = settings;
  hangUpNoticed_ = false;
  serial_.SetDtr(false);
  serial_.SetRts(false);
  return true;
}

void PortComponent::Close() {
  if (!open_) return;
  serial_.Close();
  open_ = false;
  drained_ = false;
  // Bytes the device sent to a closed port are gone, as in the driver's queue.
  inboxHead_ = inboxCount_ = 0;
}

bool PortComponent::TopUp() {
  if (!open_) return inboxCount_ != 0;
  // The port had nothing more at the last read and no wait has ended since:
  // a read now would find nothing the coming wait does not see at once.
  if (drained_) return inboxCount_ != 0;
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
      drained_ = true;
      break;
    }
  }
  return inboxCount_ != 0;
}

bool PortComponent::Read(uint8_t& b) {
  if (!open_) return false;
  if (inboxCount_ == 0) {
    inboxHead_ = 0;
    inboxCount_ = static_cast<uint16_t>(std::min(serial_.Read(inbox_), inbox_.size()));
    drained_ = inboxCount_ < inbox_.size();
    if (inboxCount_ == 0) return false;
  }
  b = inbox_[inboxHead_];
  inboxHead_ = static_cast<uint16_t>((inboxHead_ + 1) % inbox_.size());
  --inboxCount_;
  return true;
}

void PortComponent::Add(std::span<const uint8_t> bytes) {
  if (!open_) return;
  for (uint8_t b : bytes) {
    if (outputCount_ >= output_.size()) Flush();
    output_[outputCount_++] = b;
  }
}

void PortComponent::Flush() {
  if (!open_ || outputCount_ == 0) return;
  // A failed or short write shows as a missing reply; nothing to report here.
  serial_.Write(std::span<const uint8_t>(output_.data(), outputCount_));
  bytesSent_ += outputCount_;
  outputCount_ = 0;
}

void PortComponent::SetDtr(bool on) {
  if (open_) serial_.SetDtr(on);
}

void PortComponent::SetRts(bool on) {
  if (open_) serial_.SetRts(on);
}

bool PortComponent::SelectedExists() { return !selected_.empty() && PortExists(serial_, selected_); }

}  // namespace isp
