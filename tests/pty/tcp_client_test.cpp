// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux TCP client against a listener of the test's own on loopback, in
// real time (the socket is the subject): it connects in the background, its
// readiness ends the host's waits, and a socket with nothing new (a short
// reply already read, a service that hung up, a refused connection) never
// keeps the poll awake.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "host/linux/linux_host.h"
#include "host/linux/linux_tcp_client.h"

namespace isp {
namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A listening socket on 127.0.0.1 and a port the system chose.
struct Listener {
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~Listener() {
    if (peer >= 0) ::close(peer);
    if (fd >= 0) ::close(fd);
  }
  void Accept() { peer = ::accept(fd, nullptr, nullptr); }
  int fd = -1;
  int peer = -1;
  uint16_t port = 0;
};

// Pumps like an exchange until `done` or `boundMs` pass.
template <typename Done>
bool PumpUntil(LinuxHost& host, Done done, int boundMs) {
  const auto start = Clock::now();
  while (!done()) {
    if (MsSince(start) >= boundMs) return false;
    host.WaitForActivity(50);
  }
  return true;
}

TEST(LinuxTcpClientTest, ConnectsSendsAndItsReplyEndsTheWait) {
  LinuxHost host;
  Listener listener;
  LinuxTcpClient tcp(&host);
  tcp.SetEndpoint("127.0.0.1", listener.port);
  tcp.Open();
  ASSERT_TRUE(PumpUntil(host, [&] { return tcp.Connected(); }, 2000));
  listener.Accept();
  const std::vector<uint8_t> request(224, 0x41);
  tcp.Send(request);
  std::vector<uint8_t> got(300);
  size_t total = 0;
  while (total < request.size()) {
    const ssize_t n = ::recv(listener.peer, got.data() + total, got.size() - total, 0);
    ASSERT_GT(n, 0);
    total += static_cast<size_t>(n);
  }
  EXPECT_EQ(total, 224u);

  const std::vector<uint8_t> reply(32, 0x5A);
  ASSERT_EQ(::send(listener.peer, reply.data(), reply.size(), 0), 32);
  const auto start = Clock::now();
  host.WaitForActivity(3000);  // ends on the reply, not on the bound
  EXPECT_LT(MsSince(start), 1000);
  EXPECT_EQ(tcp.BytesWaiting(), 32u);
  EXPECT_EQ(tcp.ReceiveAll(), reply);
  EXPECT_EQ(tcp.BytesWaiting(), 0u);
  tcp.Close();
}

TEST(LinuxTcpClientTest, ShortReplyAlreadyReadDoesNotWakeTheWaitAgain) {
  LinuxHost host;
  Listener listener;
  LinuxTcpClient tcp(&host);
  tcp.SetEndpoint("127.0.0.1", listener.port);
  tcp.Open();
  ASSERT_TRUE(PumpUntil(host, [&] { return tcp.Connected(); }, 2000));
  listener.Accept();
  const std::vector<uint8_t> reply(31, 0x5A);
  ASSERT_EQ(::send(listener.peer, reply.data(), reply.size(), 0), 31);
  ASSERT_TRUE(PumpUntil(host, [&] { return tcp.BytesWaiting() == 31; }, 2000));
  const auto start = Clock::now();
  host.WaitForActivity(200);
  EXPECT_GE(MsSince(start), 150);  // slept: the 31 bytes are no news
}

TEST(LinuxTcpClientTest, ServiceHangingUpKeepsWhatCameAndStopsWaking) {
  LinuxHost host;
  Listener listener;
  LinuxTcpClient tcp(&host);
  tcp.SetEndpoint("127.0.0.1", listener.port);
  tcp.Open();
  ASSERT_TRUE(PumpUntil(host, [&] { return tcp.Connected(); }, 2000));
  listener.Accept();
  const std::vector<uint8_t> part(10, 0x33);
  ::send(listener.peer, part.data(), part.size(), 0);
  ::close(listener.peer);
  listener.peer = -1;
  ASSERT_TRUE(PumpUntil(host, [&] { return tcp.BytesWaiting() == 10 && !tcp.Connected(); }, 2000));
  EXPECT_EQ(tcp.LastError(), "closed by the service");
  const auto start = Clock::now();
  host.WaitForActivity(200);
  EXPECT_GE(MsSince(start), 150);
  tcp.Send(part);  // on a dead connection: dropped, no signal, no error raised
}

TEST(LinuxTcpClientTest, RefusedConnectionNeverConnectsAndStopsWaking) {
  LinuxHost host;
  uint16_t closedPort = 0;
  {
    Listener gone;
    closedPort = gone.port;
  }
  LinuxTcpClient tcp(&host);
  tcp.SetEndpoint("127.0.0.1", closedPort);
  tcp.Open();
  PumpUntil(host, [&] { return tcp.Connected() || !tcp.LastError().empty(); }, 2000);
  EXPECT_FALSE(tcp.Connected());
  EXPECT_EQ(tcp.LastError(), "refused");
  const auto start = Clock::now();
  host.WaitForActivity(200);
  EXPECT_GE(MsSince(start), 150);
}

TEST(LinuxTcpClientTest, HostThatIsNoAddressGivesNoConnection) {
  LinuxHost host;
  LinuxTcpClient tcp(&host);
  for (const char* name : {"localhost", "", "127.0.0.1.5", "::1"}) {
    tcp.SetEndpoint(name, 60789);
    tcp.Open();
    EXPECT_FALSE(tcp.Connected()) << name;
    EXPECT_FALSE(tcp.LastError().empty()) << name;
    EXPECT_EQ(tcp.Descriptor(), -1) << name;
  }
}

}  // namespace
}  // namespace isp
