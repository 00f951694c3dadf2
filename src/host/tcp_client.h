// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The TCP client seam: the one connection of a permission exchange. Nothing
// here throws or blocks; an error (refused, unreachable, reset, a host that is
// no IPv4 address) only means that no reply ever arrives, and the exchange
// ends by its own time bound. Readiness of the connection ends the host's
// waits, so the exchange waits without spinning.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace isp {

class TcpClient {
 public:
  virtual ~TcpClient() = default;

  // Where the next Open connects to.
  virtual void SetEndpoint(const std::string& host, uint16_t port) = 0;

  // Starts connecting in the background; a connection still open is closed
  // first.
  virtual void Open() = 0;

  // True once the connection stands (and until it is closed or broken).
  virtual bool Connected() = 0;

  // Sends bytes on a standing connection; dropped otherwise.
  virtual void Send(std::span<const uint8_t> bytes) = 0;

  // Received bytes waiting to be taken.
  virtual size_t BytesWaiting() = 0;

  // Takes every received byte waiting.
  virtual std::vector<uint8_t> ReceiveAll() = 0;

  // Ends the connection; harmless when none is open.
  virtual void Close() = 0;
};

}  // namespace isp
