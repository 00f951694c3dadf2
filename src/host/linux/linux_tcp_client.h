// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The TCP client seam on Linux: a non-blocking IPv4 socket whose descriptor
// the host's poll watches (for writing while it connects, for reading once it
// stands), so an exchange sleeps until the connection stirs. Received bytes
// are read on the cycle's thread whenever the exchange asks what is waiting.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/linux/descriptor_watch.h"
#include "host/tcp_client.h"

namespace isp {

// Bytes kept from one connection; more are read and dropped, so a service
// that floods the line neither grows memory nor keeps the poll awake.
inline constexpr size_t kTcpReceiveLimit = 4096;

class LinuxTcpClient : public TcpClient {
 public:
  // `watch` may be null (nobody to wake: the caller polls).
  explicit LinuxTcpClient(DescriptorWatch* watch);
  ~LinuxTcpClient() override;
  LinuxTcpClient(const LinuxTcpClient&) = delete;
  LinuxTcpClient& operator=(const LinuxTcpClient&) = delete;

  void SetEndpoint(const std::string& host, uint16_t port) override;
  void Open() override;
  bool Connected() override;
  void Send(std::span<const uint8_t> bytes) override;
  size_t BytesWaiting() override;
  std::vector<uint8_t> ReceiveAll() override;
  void Close() override;

  // Why the last connection gave no reply ("refused", "reset", ...); empty
  // while nothing went wrong. For diagnostics and tests.
  const std::string& LastError() const { return lastError_; }
  int Descriptor() const { return fd_; }

 private:
  enum class Phase { Closed, Connecting, Connected, Ended };
  void Fail(int error);
  void Watch(short events);
  void Unwatch();
  void ReadWaiting();

  DescriptorWatch* watch_;
  std::string host_;
  uint16_t port_ = 0;
  int fd_ = -1;
  Phase phase_ = Phase::Closed;
  std::vector<uint8_t> received_;
  std::string lastError_;
};

}  // namespace isp
