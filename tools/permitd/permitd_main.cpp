// SPDX-License-Identifier: GPL-2.0-or-later
// isp-permitd: a permission service for a factory station, on the values the
// tools share. It listens on a loopback address only (a station that runs it
// itself, or the end of a tunnel), answers queries and release requests by a
// small policy, and writes one line per request to standard output. Idle
// connections cannot fill it up: the longest idle one makes room for a
// newcomer, and one that sends nothing is closed soon.
//
//   isp-permitd [--grant all|none|NAME,NAME...] [--reply normal|short|long|
//               other-nonce|replay|silent] [--delay MS] ADDRESS PORT
//
// Port 0 takes a free port; the first line names the port taken.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "sim/permit_service.h"

namespace {

using namespace isp;
using namespace isp::sim;
using Clock = std::chrono::steady_clock;

constexpr size_t kShortestRequest = 224;
constexpr size_t kLongestRequest = 255;
constexpr size_t kMaxConnections = 32;
constexpr auto kRequestTimeLimit = std::chrono::seconds(10);  // to send a whole request
// A station sends its request as soon as it is connected: one that has sent
// nothing by now is somebody else's idle connection.
constexpr auto kSilentLimit = std::chrono::seconds(2);
constexpr auto kQuietLimit = std::chrono::seconds(60);        // a silent answer keeps it this long

// The handler only sets this flag, a type that a signal handler may write; the main loop tests it
// once a round.
volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }

struct Options {
  PermitPolicy policy;
  std::string address;
  uint16_t port = 0;
};

std::optional<ReplyShape> ShapeNamed(const std::string& name) {
  static const std::map<std::string, ReplyShape> shapes = {
      {"normal", ReplyShape::Normal},          {"short", ReplyShape::Truncated},
      {"long", ReplyShape::Padded},            {"other-nonce", ReplyShape::WrongNonce},
      {"replay", ReplyShape::Replay},          {"silent", ReplyShape::Silent}};
  const auto it = shapes.find(name);
  if (it == shapes.end()) return std::nullopt;
  return it->second;
}

// Ten digits at most keep the value below 10^10, so the 64-bit sum cannot overflow before it is
// compared with max. Signs and spaces are refused; leading zeros are accepted but count towards
// the ten.
std::optional<uint32_t> Number(const std::string& text, uint32_t max) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > max) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// Empty parts are dropped: "A,,B," gives A and B. After the last comma start equals the text's
// size, so the final round finds nothing to add and ends the loop.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    if (end > start) parts.push_back(text.substr(start, end - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
  Options options;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but stands last matches none of the branches that take one, and
    // so ends up as an unknown option.
    const bool hasValue = i + 1 < argc;
    if (arg == "--grant" && hasValue) {
      const std::string value = argv[++i];
      if (value == "all") {
        options.policy.grant = PermitGrant::All;
      } else if (value == "none") {
        options.policy.grant = PermitGrant::None;
      } else {
        options.policy.grant = PermitGrant::Listed;
        options.policy.listed = SplitCommas(value);
      }
    } else if (arg == "--reply" && hasValue) {
      const std::optional<ReplyShape> shape = ShapeNamed(argv[++i]);
      if (!shape) return error = "unknown --reply kind", std::nullopt;
      options.policy.shape = *shape;
    } else if (arg == "--delay" && hasValue) {
      const std::optional<uint32_t> ms = Number(argv[++i], 600'000);
      if (!ms) return error = "--delay takes milliseconds 0..600000", std::nullopt;
      options.policy.delayMs = *ms;
    } else if (arg.rfind("--", 0) == 0) {
      return error = "unknown option " + arg, std::nullopt;
    } else {
      rest.push_back(arg);
    }
  }
  if (rest.size() != 2) return error = "expected an address and a port", std::nullopt;
  in_addr address{};
  if (inet_pton(AF_INET, rest[0].c_str(), &address) != 1 || (ntohl(address.s_addr) >> 24) != 127) {
    return error = "listens on a loopback address only (127.x.x.x)", std::nullopt;
  }
  const std::optional<uint32_t> port = Number(rest[1], 65535);
  if (!port) return error = "port: expected 0..65535", std::nullopt;
  options.address = rest[0];
  options.port = static_cast<uint16_t>(*port);
  return options;
}

std::string TimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

struct Connection {
  int fd = -1;
  std::vector<uint8_t> received;
  Clock::time_point since;
  Clock::time_point lastHeard;  // the last bytes, or the connection's start
  std::optional<Clock::time_point> answerAt;  // a reply waiting for its delay
  std::vector<uint8_t> reply;
  bool answered = false;
  bool dropped = false;
};

// Takes what arrived; once a whole request is in, decides, logs and sets up
// the answer (or the hang-up).
void Receive(Connection& c, PermitService& service, const SharedValues& values) {
  uint8_t buffer[512];
  const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
  if (n <= 0) {
    if (!(n < 0 && (errno == EAGAIN || errno == EINTR))) c.dropped = true;
    return;
  }
  c.lastHeard = Clock::now();
  if (c.answered) return;  // one request a connection
  c.received.insert(c.received.end(), buffer, buffer + n);
  if (c.received.size() > kLongestRequest) c.received.resize(kLongestRequest);
  if (c.received.size() < kShortestRequest) return;
  if (!ReadPermitRequest(values, c.received) && c.received.size() < kLongestRequest) return;
  PermitAnswer answer = service.Answer(c.received);
  std::cout << TimeText() << ' ' << PermitService::Describe(answer) << std::endl;
  c.answered = true;
  if (answer.hangUp) {
    c.dropped = true;
  } else if (!answer.reply.empty()) {
    c.reply = std::move(answer.reply);
    c.answerAt = Clock::now() + std::chrono::milliseconds(answer.delayMs);
  }
}

int Listen(const Options& options, std::string& error) {
  // Non-blocking, so that accept4 cannot stall the loop when a client has gone between poll and
  // accept.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return error = std::strerror(errno), -1;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options.port);
  inet_pton(AF_INET, options.address.c_str(), &address.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
    // The reason is saved before close, which may change errno.
    error = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

// When every place is taken, the connection that has waited longest without
// a word makes room, rather than the newcomer: idle connections cannot lock a
// station out. One whose answer is still on its way keeps its place.
bool MakeRoom(std::vector<Connection>& connections) {
  Connection* idlest = nullptr;
  for (Connection& c : connections) {
    if (c.dropped || c.answerAt) continue;
    if (idlest == nullptr || c.lastHeard < idlest->lastHeard) idlest = &c;
  }
  if (idlest == nullptr) return false;
  ::close(idlest->fd);
  idlest->fd = -1;
  idlest->dropped = true;
  return true;
}

// With port 0 the system picks the port at bind, so the number has to be asked from the socket.
uint16_t BoundPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<Options> options = ParseOptions(argc, argv, error);
  if (!options) {
    std::cerr << "isp-permitd: " << error
              << "\nusage: isp-permitd [--grant all|none|NAME,...] [--reply normal|short|long|other-nonce|replay|silent]"
                 " [--delay MS] ADDRESS PORT\n";
    return 2;
  }
  const SharedValuesResult values = ResolveSharedValues(std::getenv("ISP_SHARED_VALUES"));
  if (!values.values) {
    std::cerr << "isp-permitd: " << values.error << '\n';
    return 2;
  }
  const int listener = Listen(*options, error);
  if (listener < 0) {
    std::cerr << "isp-permitd: cannot listen on " << options->address << ':' << options->port << ": " << error << '\n';
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGPIPE, SIG_IGN);
  std::cout << "isp-permitd listening on " << options->address << ':' << BoundPort(listener) << std::endl;

  PermitService service(*values.values, options->policy);
  std::vector<Connection> connections;
  while (!stopRequested) {
    const Clock::time_point now = Clock::now();
    int timeoutMs = 1000;
    for (const Connection& c : connections) {
      if (c.answerAt) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*c.answerAt - now).count();
        timeoutMs = std::min<int>(timeoutMs, static_cast<int>(std::max<long long>(left, 0)));
      }
    }
    std::vector<pollfd> fds = {{listener, POLLIN, 0}};
    for (const Connection& c : connections) fds.push_back({c.fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR) break;

    if ((fds[0].revents & POLLIN) != 0) {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      const auto open = std::count_if(connections.begin(), connections.end(),
                                      [](const Connection& c) { return !c.dropped; });
      if (fd >= 0 && static_cast<size_t>(open) >= kMaxConnections && !MakeRoom(connections)) {
        ::close(fd);
      } else if (fd >= 0) {
        Connection c;
        c.fd = fd;
        c.since = c.lastHeard = Clock::now();
        connections.push_back(std::move(c));
      }
    }
    for (size_t i = 0; i < connections.size(); ++i) {
      Connection& c = connections[i];
      if (c.dropped) continue;
      if (i + 1 < fds.size() && (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) Receive(c, service, *values.values);
      const Clock::time_point later = Clock::now();
      if (!c.dropped && c.answerAt && later >= *c.answerAt) {
        ::send(c.fd, c.reply.data(), c.reply.size(), MSG_NOSIGNAL);
        c.answerAt.reset();
        c.reply.clear();
      }
      if (!c.answered && later - c.since > kRequestTimeLimit) c.dropped = true;
      if (c.received.empty() && later - c.since > kSilentLimit) c.dropped = true;
      if (c.answered && !c.answerAt && later - c.since > kQuietLimit) c.dropped = true;
    }
    // New connections came after the poll's list: they are looked at next round.
    std::erase_if(connections, [](const Connection& c) {
      if (c.dropped && c.fd >= 0) ::close(c.fd);
      return c.dropped;
    });
  }
  for (Connection& c : connections) ::close(c.fd);
  ::close(listener);
  return 0;
}
