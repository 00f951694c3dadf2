// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The serial port component: the selected port, its settings while open, the
// output buffer and the input queue. It reads and writes the port and
// nothing else: waiting, decoding and counting what was taken are the link's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "host/serial_device.h"

namespace isp {

inline constexpr std::size_t kOutputBufferSize = 1024;
inline constexpr std::size_t kInputQueueSize = 1024;  // bytes read from the device, not yet taken

// 'N' none, 'E' even, 'O' odd, in either case; any other character is none.
Parity ParityFromCharacter(char parity);

class PortComponent {
 public:
  explicit PortComponent(SerialDevice& serial) : serial_(serial) {}

  void Select(std::string name) { selected_ = std::move(name); }
  const std::string& Selected() const { return selected_; }
  // Whether the system lists the selected port now.
  bool SelectedExists();
  std::string Problem() const { return serial_.OpenProblem(); }
  bool IsOpen() const { return open_; }
  const SerialSettings& Settings() const { return settings_; }
  std::size_t OutputCount() const { return outputCount_; }
  uint64_t BytesSent() const { return bytesSent_; }

  // Opens at 115200 / divisor baud, closing any open port first; DTR and RTS
  // low. False when it cannot be opened (divisor 0 included).
  bool Open(const std::string& name, uint16_t divisor, char parity);
  void Close();
  void ClearOutput() { outputCount_ = 0; }
  // Queues bytes, writing the buffer out whenever it holds 1024 bytes.
  void Add(std::span<const uint8_t> bytes);
  void Flush();
  void SetDtr(bool on);
  void SetRts(bool on);

  // One byte from the input queue, reading the port when it is empty.
  bool Read(uint8_t& b);
  // Fills the input queue from the port; whether it holds anything.
  bool TopUp();
  // Input may have reached the port since its last read: the next TopUp reads.
  void LookAgain() { drained_ = false; }

  bool HungUp() const { return open_ && serial_.HungUp(); }
  // True the first time it is asked after the port was opened.
  bool FirstHangUpNotice() { return !std::exchange(hangUpNoticed_, true); }

 private:
  SerialDevice& serial_;
  std::string selected_;
  bool open_ = false;
  SerialSettings settings_{};  // of the open port
  std::array<uint8_t, kOutputBufferSize> output_{};
  uint16_t outputCount_ = 0;
  uint64_t bytesSent_ = 0;
  // The input queue: bytes read from the device in blocks and handed out one
  // per Read. Like the driver's queue it holds 1024 bytes; what arrives
  // while it is full is lost.
  std::array<uint8_t, kInputQueueSize> inbox_{};
  uint16_t inboxHead_ = 0;
  uint16_t inboxCount_ = 0;
  // The last read of the port left nothing behind and no wait ended since.
  bool drained_ = false;
  bool hangUpNoticed_ = false;  // since the port was last opened
};

}  // namespace isp
