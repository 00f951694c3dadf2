// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A factory's history server: "postgresql://user:password@host:port/database"
// (also "postgres://"), with a few connection settings after "?". The parts
// are read here and handed to the client library one by one, so nothing of
// the URL is ever taken as a setting it did not name. The password is never
// shown: MaskedUrl stands in for the URL in every message.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace isp {

inline constexpr std::string_view kHistoryUrlVariable = "ISP_HISTORY_URL";

struct HistoryUrl {
  std::string user;
  std::string password;
  bool hasPassword = false;
  std::string host;      // a name, an IPv4 address or an IPv6 address without its brackets
  std::string port;      // digits, or empty for the default
  std::string database;
  std::vector<std::pair<std::string, std::string>> settings;  // from the query, known keys only
};

struct HistoryUrlParse {
  std::optional<HistoryUrl> url;
  std::string error;  // why the URL is refused, never quoting its password
};

HistoryUrlParse ParseHistoryUrl(std::string_view text);

// The URL with its password as "****", for messages. A text that is not a
// URL of ours shows only its scheme.
std::string MaskedUrl(std::string_view text);

// A loopback host: 127.0.0.0/8 as dotted digits, or ::1. Names are not
// looked up, so "localhost" is not one.
bool IsLoopbackHost(std::string_view host);

}  // namespace isp
