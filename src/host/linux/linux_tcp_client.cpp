// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/linux/linux_tcp_client.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace isp {

LinuxTcpClient::LinuxTcpClient(DescriptorWatch* watch) : watch_(watch) {}

LinuxTcpClient::~LinuxTcpClient() { Close(); }

void LinuxTcpClient::SetEndpoint(const std::string& host, uint16_t port) {
  host_ = host;
  port_ = port;
}

void LinuxTcpClient::Open() {
  // Releases the old descriptor before fd_ is overwritten. Close keeps the last error and unread
  // bytes, so both are cleared separately here.
  Close();
  lastError_.clear();
  received_.clear();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  // Numbers only: a name lookup could block the cycle for as long as it likes.
  if (port_ == 0 || inet_pton(AF_INET, host_.c_str(), &address.sin_addr) != 1) {
    phase_ = Phase::Ended;
    lastError_ = "no IPv4 address and port";
    return;
  }
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    phase_ = Phase::Ended;
    lastError_ = std::strerror(errno);
    return;
  }
  const int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  phase_ = Phase::Connecting;
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    phase_ = Phase::Connected;
    Watch(POLLIN);
  } else if (errno == EINPROGRESS) {
    Watch(POLLOUT);
  } else {
    Fail(errno);
  }
}

bool LinuxTcpClient::Connected() {
  if (phase_ == Phase::Connecting) {
    pollfd p{fd_, POLLOUT, 0};
    // The zero timeout only asks; 0 means the connect is still under way, and the next call asks
    // again.
    if (::poll(&p, 1, 0) <= 0) return false;
    int error = 0;
    socklen_t length = sizeof error;
    // A socket turns writable when its connect ends, whether it succeeded or failed; SO_ERROR
    // tells which.
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) {
      Fail(error);
      return false;
    }
    phase_ = Phase::Connected;
    // A standing connection is nearly always writable, so waiting on POLLOUT any longer would end
    // every wait at once.
    Watch(POLLIN);
  }
  return phase_ == Phase::Connected;
}

void LinuxTcpClient::Send(std::span<const uint8_t> bytes) {
  if (phase_ != Phase::Connected) return;
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a broken connection into EPIPE; without it SIGPIPE could end the whole
    // process.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A request is far smaller than any socket buffer: a short send is a fault.
      Fail(n < 0 ? errno : EPIPE);
      return;
    }
    sent += static_cast<size_t>(n);
  }
}

size_t LinuxTcpClient::BytesWaiting() {
  ReadWaiting();
  return received_.size();
}

std::vector<uint8_t> LinuxTcpClient::ReceiveAll() {
  ReadWaiting();
  std::vector<uint8_t> out;
  out.swap(received_);
  return out;
}

void LinuxTcpClient::Close() {
  if (fd_ >= 0) {
    // Must come before close: the kernel may give the same number to the next descriptor opened.
    Unwatch();
    ::close(fd_);
    fd_ = -1;
  }
  phase_ = Phase::Closed;
}

void LinuxTcpClient::ReadWaiting() {
  if (phase_ != Phase::Connected) return;
  uint8_t buffer[1024];
  while (true) {
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0) {
      // The size never passes the limit, so this cannot wrap. With 4000 bytes held and 1024 read,
      // room is 96 and 928 bytes are dropped.
      const size_t room = kTcpReceiveLimit - received_.size();
      received_.insert(received_.end(), buffer, buffer + std::min(room, static_cast<size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // The service hung up (or the connection broke): what came stays waiting.
    Fail(n == 0 ? 0 : errno);
    return;
  }
}

void LinuxTcpClient::Fail(int error) {
  lastError_ = error == 0 ? "closed by the service"
               : error == ECONNREFUSED ? "refused"
                                       : std::strerror(error);
  phase_ = Phase::Ended;
  // Nothing more can come: stop watching so a dead socket cannot keep waking the poll.
  Unwatch();
}

void LinuxTcpClient::Watch(short events) {
  if (watch_ != nullptr && fd_ >= 0) watch_->WatchDescriptor(fd_, events);
}

void LinuxTcpClient::Unwatch() {
  if (watch_ != nullptr && fd_ >= 0) watch_->UnwatchDescriptor(fd_);
}

}  // namespace isp
