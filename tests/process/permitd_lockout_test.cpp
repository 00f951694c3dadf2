// SPDX-License-Identifier: GPL-2.0-or-later
// isp-permitd holds a bounded number of connections: idle ones that someone
// opened and left cannot lock a station's real request out, and a connection
// that sends nothing is let go soon.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "common/shared_values.h"
#include "net/permission_message.h"
#include "process/permit_station.h"

namespace isp::test {
namespace {

using Clock = std::chrono::steady_clock;

// More than the station holds at once.
constexpr int kIdleConnections = 40;
constexpr int kAnswerWithinMs = 3000;
// A silent connection is let go well before a partly sent request would be.
constexpr auto kSilentLetGoWithin = std::chrono::seconds(5);

int ConnectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// What arrives within `ms`, up to `most` bytes; stops early when the far end closes.
std::vector<uint8_t> ReceiveWithin(int fd, std::size_t most, int ms, bool* closed = nullptr) {
  std::vector<uint8_t> got;
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (got.size() < most && Clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) continue;
    uint8_t buffer[256];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      if (closed) *closed = true;
      break;
    }
    got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

TEST(PermitdLockout, IdleConnectionsDoNotShutOutAStation) {
  PermitStation station({"--grant", "all"});
  ASSERT_GT(station.Port(), 0);
  std::vector<int> idle;
  for (int i = 0; i < kIdleConnections; ++i) {
    const int fd = ConnectTo(station.Port());
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // all taken in

  const SharedValues values = BuiltInSharedValues();
  const Nonce nonce = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::vector<uint8_t> request = ScrambleMessage(values.scrambleTable, BuildQuery(values, nonce));
  const int station1 = ConnectTo(station.Port());
  ASSERT_GE(station1, 0);
  ASSERT_EQ(::send(station1, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  const std::vector<uint8_t> reply = ReceiveWithin(station1, kReplyLength, kAnswerWithinMs);
  EXPECT_EQ(reply.size(), kReplyLength);
  EXPECT_TRUE(ValidReply(values, nonce, reply));
  ::close(station1);
  for (int fd : idle) ::close(fd);
  EXPECT_EQ(Occurrences(station.Stop(), "granted"), 1);
}

TEST(PermitdLockout, ASilentConnectionIsLetGoSoon) {
  PermitStation station({"--grant", "all"});
  ASSERT_GT(station.Port(), 0);
  const int fd = ConnectTo(station.Port());
  ASSERT_GE(fd, 0);
  const auto start = Clock::now();
  bool closed = false;
  ReceiveWithin(fd, 1, static_cast<int>(std::chrono::milliseconds(kSilentLetGoWithin).count()), &closed);
  EXPECT_TRUE(closed) << "the station still holds a connection that sent nothing";
  EXPECT_LT(Clock::now() - start, kSilentLetGoWithin);
  ::close(fd);
}

}  // namespace
}  // namespace isp::test
