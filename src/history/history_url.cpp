// SPDX-License-Identifier: GPL-2.0-or-later
#include "history/history_url.h"

#include <algorithm>
#include <array>

namespace isp {
namespace {

constexpr std::array<std::string_view, 2> kSchemes = {"postgresql://", "postgres://"};
// The settings a URL may carry; others (a service file, options passed to the
// server) are refused rather than handed on.
constexpr std::array<std::string_view, 8> kSettings = {"sslmode", "sslrootcert",      "sslcert",         "sslkey",
                                                       "sslcrl",  "application_name", "connect_timeout", "gssencmode"};
constexpr std::size_t kMaxUrlLength = 4096;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding; none for a broken escape or a NUL byte.
std::optional<std::string> Decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    if (c == '\0') return std::nullopt;
    out += c;
  }
  return out;
}

std::optional<std::string_view> SchemeRest(std::string_view text) {
  for (std::string_view scheme : kSchemes) {
    if (text.starts_with(scheme)) return text.substr(scheme.size());
  }
  return std::nullopt;
}

bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return !text.empty();
}

bool PlainText(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

HistoryUrlParse Refuse(std::string why) { return HistoryUrlParse{std::nullopt, std::move(why)}; }

// Each part of the URL fills its fields of `url` or says why it cannot.
using PartProblem = std::optional<std::string>;

// "user:password@" before the host; the last '@' ends it, so the password may
// hold '@' only escaped.
PartProblem TakeUserInfo(std::string_view& authority, HistoryUrl& url) {
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view userInfo = authority.substr(0, at);
  authority = authority.substr(at + 1);
  std::string_view user = userInfo;
  if (const std::size_t colon = userInfo.find(':'); colon != std::string_view::npos) {
    user = userInfo.substr(0, colon);
    const std::optional<std::string> password = Decoded(userInfo.substr(colon + 1));
    if (!password) return "the history URL's password has a broken %-escape";
    url.password = *password;
    url.hasPassword = true;
  }
  const std::optional<std::string> decodedUser = Decoded(user);
  if (!decodedUser || !PlainText(*decodedUser)) return "the history URL's user name is not plain text";
  url.user = *decodedUser;
  return std::nullopt;
}

bool HostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == ':' || c == '_';
}

bool PortNumber(std::string_view port) {
  return AllDigits(port) && port.size() <= 5 && std::stoi(std::string(port)) >= 1 &&
         std::stoi(std::string(port)) <= 65535;
}

// "host", "host:port" or "[address]:port".
PartProblem TakeHostAndPort(std::string_view authority, HistoryUrl& url) {
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return "the history URL's host has a '[' without its ']'";
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return "the history URL has text after its host's ']'";
      port = after.substr(1);
    }
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  const std::optional<std::string> decodedHost = Decoded(host);
  if (!decodedHost || decodedHost->empty()) return "the history URL names no host";
  for (char c : *decodedHost) {
    if (!HostCharacter(c)) return "the history URL's host may hold letters, digits, '.', '-', '_' and ':' only";
  }
  url.host = *decodedHost;
  if (!port.empty()) {
    if (!PortNumber(port)) return "the history URL's port must be a number from 1 to 65535";
    url.port = std::string(port);
  }
  return std::nullopt;
}

bool KnownSetting(std::string_view key) {
  for (std::string_view setting : kSettings) {
    if (key == setting) return true;
  }
  return false;
}

// Why a setting after '?' is refused. Text before the last '@' may be a
// password with a '?' in it: such a key is not quoted.
std::string RefusedSetting(std::string_view text, std::string_view key) {
  const std::size_t lastAt = text.rfind('@');
  const auto offset = static_cast<std::size_t>(key.data() - text.data());
  if (lastAt != std::string_view::npos && offset < lastAt) {
    return "the history URL has a setting after '?' that the tool does not pass on (a '?' in the "
           "password must be written %3F)";
  }
  std::string shown;
  for (char c : key.substr(0, 32)) shown += PlainText(std::string_view(&c, 1)) ? c : '?';
  return "the history URL's setting \"" + shown + "\" is not one the tool passes on";
}

// "key=value&..." after '?': only the settings the tool passes on.
PartProblem TakeSettings(std::string_view text, std::string_view query, HistoryUrl& url) {
  while (!query.empty()) {
    const std::string_view pair = query.substr(0, query.find('&'));
    query.remove_prefix(std::min(query.size(), pair.size() + 1));
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    const std::string_view key = pair.substr(0, eq);
    const std::optional<std::string> value = Decoded(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
    if (!KnownSetting(key) || !value || !PlainText(*value)) return RefusedSetting(text, key);
    url.settings.emplace_back(std::string(key), *value);
  }
  return std::nullopt;
}

}  // namespace

HistoryUrlParse ParseHistoryUrl(std::string_view text) {
  if (text.size() > kMaxUrlLength) return Refuse("the history URL is longer than 4096 characters");
  const std::optional<std::string_view> rest0 = SchemeRest(text);
  if (!rest0) return Refuse("the history URL must begin with postgresql://");
  std::string_view rest = *rest0;
  std::string_view query;
  if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  if (rest.find('#') != std::string_view::npos) return Refuse("the history URL may not hold a '#'");
  std::string_view authority = rest;
  std::string_view path;
  if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
    authority = rest.substr(0, slash);
    path = rest.substr(slash + 1);
  }
  HistoryUrl url;
  if (PartProblem problem = TakeUserInfo(authority, url)) return Refuse(std::move(*problem));
  if (PartProblem problem = TakeHostAndPort(authority, url)) return Refuse(std::move(*problem));
  const std::optional<std::string> database = Decoded(path);
  if (!database || !PlainText(*database)) return Refuse("the history URL's database name is not plain text");
  url.database = *database;
  if (PartProblem problem = TakeSettings(text, query, url)) return Refuse(std::move(*problem));
  return HistoryUrlParse{std::move(url), {}};
}

std::string MaskedUrl(std::string_view text) {
  const std::optional<std::string_view> rest = SchemeRest(text);
  if (!rest) return "(not a postgresql:// URL)";
  const std::string_view scheme = text.substr(0, text.size() - rest->size());
  // Everything before the last '@' may be the password, whatever it holds
  // unescaped: it is all masked but the user name.
  const std::size_t at = rest->rfind('@');
  std::string shown(scheme);
  if (at != std::string_view::npos) {
    const std::string_view userInfo = rest->substr(0, at);
    const std::size_t colon = userInfo.find(':');
    shown += userInfo.substr(0, colon);
    if (colon != std::string_view::npos) shown += ":****";
    shown += rest->substr(at);
  } else {
    shown += *rest;
  }
  std::string tame;
  for (char c : shown) tame += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  return tame;
}

bool IsLoopbackHost(std::string_view host) {
  if (host == "::1") return true;
  // Four dotted decimal parts of at most three digits, the first 127.
  int parts = 0;
  while (true) {
    const std::size_t dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    if (!AllDigits(part) || part.size() > 3 || std::stoi(std::string(part)) > 255) return false;
    if (parts == 0 && part != "127") return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

}  // namespace isp
