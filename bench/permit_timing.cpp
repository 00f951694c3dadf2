// SPDX-License-Identifier: GPL-2.0-or-later
// What a permission exchange costs in real time on loopback: a granted query
// (median of 50), and a query nobody answers (five attempts of about 3 s).
//   build/bench/isp-permit-bench
// The service runs on a thread of this program, on the shared values.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "common/shared_values.h"
#include "host/linux/linux_host.h"
#include "host/linux/linux_tcp_client.h"
#include "net/service_permission.h"
#include "sim/permit_service.h"

namespace {

using namespace isp;
using Clock = std::chrono::steady_clock;

struct NoStatus : StatusSink {
  void Clear() override {}
  void Add(std::string_view) override {}
  void Status(std::string_view, int, uint8_t) override {}
  void Progress(uint32_t, uint32_t, uint32_t) override {}
  void Title(std::string_view) override {}
};

// The port in the zeroed address is 0, so the kernel picks a free one. getsockname then reads it
// back, and it is returned through `port` in host byte order.
int ListenOnLoopback(uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, 8);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// Answers every request on `listener` as a granting service, until `stop`.
void Serve(int listener, bool answer, std::atomic<bool>& stop) {
  sim::PermitService service(BuiltInSharedValues(), sim::PermitPolicy{});
  // Connections left unanswered stay open here until the end. Closing them would show the client
  // an end of stream at once, and it would not have to wait out its timeout.
  std::vector<int> silent;
  while (!stop) {
    // The thread normally sits blocked here, so setting `stop` alone does not end it. The shutdown
    // of the listener in main makes accept fail, and the loop breaks.
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) break;
    if (!answer) {
      silent.push_back(fd);
      continue;
    }
    std::vector<uint8_t> request(224);
    size_t got = 0;
    // TCP may deliver the 224 bytes in pieces, so they are gathered until complete. If the client
    // closes early, the remainder stays zero and the request is still passed on.
    while (got < request.size()) {
      const ssize_t n = ::recv(fd, request.data() + got, request.size() - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    const sim::PermitAnswer reply = service.Answer(request);
    ::send(fd, reply.reply.data(), reply.reply.size(), MSG_NOSIGNAL);
    ::close(fd);
  }
  for (int fd : silent) ::close(fd);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main() {
  SharedValues values = BuiltInSharedValues();
  // Each pass has its own listener, port and service thread, all ended before the next pass
  // begins.
  for (const bool answer : {true, false}) {
    uint16_t port = 0;
    const int listener = ListenOnLoopback(port);
    values.serviceAddress = "127.0.0.1";
    values.servicePort = port;
    std::atomic<bool> stop{false};
    // std::thread copies its arguments, so the flag goes in through std::ref. It outlives the
    // thread because the join comes before the end of this scope.
    std::thread service(Serve, listener, answer, std::ref(stop));

    LinuxHost host;
    LinuxTcpClient tcp(&host);
    CycleState state;
    NoStatus status;
    ServicePermission permission(state, values, host, status, tcp, "/nonexistent/ISS.txt", {});
    // One unanswered query already takes about 15 s (five attempts of 3 s), so it is run only
    // once.
    const int rounds = answer ? 50 : 1;
    std::vector<double> times;
    int granted = 0;
    for (int i = 0; i < rounds; ++i) {
      const auto start = Clock::now();
      granted += permission.AskPermission() ? 1 : 0;
      times.push_back(Ms(Clock::now() - start));
    }
    // Sorting puts the median in the middle and the longest time last. With 50 rounds the median
    // is element 25, the upper of the two middle values; with one round it is element 0.
    std::sort(times.begin(), times.end());
    std::printf("%s: %d of %d granted, median %.2f ms, longest %.2f ms\n",
                answer ? "granting service" : "service that never answers", granted, rounds,
                times[times.size() / 2], times.back());
    // The flag is set before the shutdown, so the thread leaves its loop whether it is blocked in
    // accept or just finishing a request.
    stop = true;
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    service.join();
  }
  return 0;
}
