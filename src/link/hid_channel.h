// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The link's side of the USB link: who sends the commands of HID device
// types, what runs at every pump step, and the input buffer that the reports
// fill and the receiver reads out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>

namespace isp {

inline constexpr std::size_t kHidInputBufferSize = 1024;

class HidChannel {
 public:
  using Sender = std::function<void(std::span<const uint8_t> command)>;

  void SetSender(Sender sender) { sender_ = std::move(sender); }
  void SetPump(std::function<void()> pump) { pump_ = std::move(pump); }
  // The USB link's reports and notices; their handlers run here.
  void Pump() {
    if (pump_) pump_();
  }
  // One command to the device; an unread reply is discarded.
  void Send(std::span<const uint8_t> command);

  // Fills the input buffer from its start (at most 1024 bytes) and sets how
  // many bytes the receiver hands out from it.
  void Deliver(std::span<const uint8_t> bytes, int32_t bytesAvailable);
  int32_t Available() const { return available_; }
  bool HasInput() const { return available_ > 0; }
  void Discard() { available_ = 0; }
  // Uses up one available byte: true with the byte while the read position
  // is inside the buffer, false once it is read out. HasInput first.
  bool Take(uint8_t& b);

 private:
  std::array<uint8_t, kHidInputBufferSize> input_{};
  int32_t readPosition_ = 0;
  int32_t available_ = 0;
  Sender sender_;
  std::function<void()> pump_;
};

}  // namespace isp
