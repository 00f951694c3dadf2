// SPDX-License-Identifier: GPL-2.0-or-later
// The least CPU one request and reply over a pseudo-terminal can cost on this
// machine: a bare program writes the request, polls, reads the reply; a
// forked far end answers after a set delay. The kernel's share (the system
// calls, two context switches per exchange, the pseudo-terminal's hand-off
// through a kernel worker) is there for any program; what the real tool
// spends above it is its own.
//   isp-pty-floor [round trips] [request bytes] [reply bytes] [reply after µs]
// The default is a written page: 140 bytes out, the 1-byte acknowledgement
// back 11.6 ms later. A verified page is `12 4 1400`.

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr int kDefaultRoundTrips = 400;
constexpr int kDefaultRequestBytes = 140;
constexpr int kDefaultReplyBytes = 1;
constexpr long kDefaultReplyAfterUs = 11600;
constexpr int kPollBoundMs = 100;
constexpr int kLargestRequest = 4096;
constexpr int kLargestReply = 64;

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Reads whole requests and answers each one after the delay.
[[noreturn]] void FarEnd(int fd, int requestBytes, int replyBytes, long replyAfterUs) {
  std::vector<char> buffer(kLargestRequest);
  const std::vector<char> reply(static_cast<std::size_t>(replyBytes), '+');
  long pending = 0;
  for (;;) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got <= 0) _exit(0);
    pending += got;
    while (pending >= requestBytes) {
      pending -= requestBytes;
      std::this_thread::sleep_for(std::chrono::microseconds(replyAfterUs));
      if (write(fd, reply.data(), reply.size()) < 0) _exit(1);
    }
  }
}

int ArgOr(int argc, char** argv, int index, int fallback) {
  return argc > index ? std::atoi(argv[index]) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int roundTrips = ArgOr(argc, argv, 1, kDefaultRoundTrips);
  const int requestBytes = ArgOr(argc, argv, 2, kDefaultRequestBytes);
  const int replyBytes = ArgOr(argc, argv, 3, kDefaultReplyBytes);
  const long replyAfterUs = argc > 4 ? std::atol(argv[4]) : kDefaultReplyAfterUs;
  if (roundTrips <= 0 || requestBytes <= 0 || requestBytes > kLargestRequest || replyBytes <= 0 ||
      replyBytes > kLargestReply || replyAfterUs < 0) {
    std::fprintf(stderr, "usage: isp-pty-floor [round trips] [request bytes 1..%d] [reply bytes 1..%d] [reply after µs]\n",
                 kLargestRequest, kLargestReply);
    return 2;
  }

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("isp-pty-floor: pseudo-terminal");
    return 1;
  }
  const int port = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (port < 0) {
    std::perror("isp-pty-floor: open");
    return 1;
  }
  termios raw{};
  tcgetattr(port, &raw);
  cfmakeraw(&raw);
  tcsetattr(port, TCSANOW, &raw);

  const pid_t farEnd = fork();
  if (farEnd < 0) {
    std::perror("isp-pty-floor: fork");
    return 1;
  }
  if (farEnd == 0) {
    close(port);
    FarEnd(master, requestBytes, replyBytes, replyAfterUs);
  }

  const std::vector<char> request(static_cast<std::size_t>(requestBytes), 0);
  std::array<char, kLargestReply> reply{};
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < roundTrips; ++i) {
    if (write(port, request.data(), request.size()) != requestBytes) {
      std::perror("isp-pty-floor: write");
      return 1;
    }
    for (int got = 0; got < replyBytes;) {
      pollfd watched{port, POLLIN, 0};
      poll(&watched, 1, kPollBoundMs);
      const ssize_t n = read(port, reply.data(), reply.size());
      if (n > 0) got += static_cast<int>(n);
    }
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  kill(farEnd, SIGKILL);
  waitpid(farEnd, nullptr, 0);

  const double user = Seconds(after.ru_utime) - Seconds(before.ru_utime);
  const double cpu = user + Seconds(after.ru_stime) - Seconds(before.ru_stime);
  std::printf("%d round trips of %d bytes out, %d back after %ld us: wall %.2f s, CPU %.3f s (user %.3f s)\n",
              roundTrips, requestBytes, replyBytes, replyAfterUs, wall, cpu, user);
  std::printf("CPU per round trip %.1f us, %.2f %% of wall; voluntary context switches per round trip %.2f\n",
              1e6 * cpu / roundTrips, 100 * cpu / wall,
              static_cast<double>(after.ru_nvcsw - before.ru_nvcsw) / roundTrips);
  return 0;
}
