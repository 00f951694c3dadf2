// SPDX-License-Identifier: GPL-2.0-or-later
#include "history/history_url.h"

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
  // The password may hold '@' only escaped; the last '@' ends the user part.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view userInfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
    std::string_view user = userInfo;
    if (const std::size_t colon = userInfo.find(':'); colon != std::string_view::npos) {
      user = userInfo.substr(0, colon);
      const std::optional<std::string> password = Decoded(userInfo.substr(colon + 1));
      if (!password) return Refuse("the history URL's password has a broken %-escape");
      url.password = *password;
      url.hasPassword = true;
    }
    const std::optional<std::string> decodedUser = Decoded(user);
    if (!decodedUser || !PlainText(*decodedUser)) return Refuse("the history URL's user name is not plain text");
    url.user = *decodedUser;
  }
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return Refuse("the history URL's host has a '[' without its ']'");
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return Refuse("the history URL has text after its host's ']'");
      port = after.substr(1);
    }
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  const std::optional<std::string> decodedHost = Decoded(host);
  if (!decodedHost || decodedHost->empty()) return Refuse("the history URL names no host");
  for (char c : *decodedHost) {
    const bool fine = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '-' || c == ':' || c == '_';
    if (!fine) return Refuse("the history URL's host may hold letters, digits, '.', '-', '_' and ':' only");
  }
  url.host = *decodedHost;
  if (!port.empty()) {
    if (!AllDigits(port) || port.size() > 5 || std::stoi(std::string(port)) < 1 ||
        std::stoi(std::string(port)) > 65535) {
      return Refuse("the history URL's port must be a number from 1 to 65535");
    }
    url.port = std::string(port);
  }
  const std::optional<std::string> database = Decoded(path);
  if (!database || !PlainText(*database)) return Refuse("the history URL's database name is not plain text");
  url.database = *database;
  while (!query.empty()) {
    std::string_view pair = query.substr(0, query.find('&'));
    query.remove_prefix(std::min(query.size(), pair.size() + 1));
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    const std::string_view key = pair.substr(0, eq);
    const std::optional<std::string> value = Decoded(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
    bool known = false;
    for (std::string_view setting : kSettings) known = known || key == setting;
    if (!known || !value || !PlainText(*value)) {
      // Text before the last '@' may be a password with a '?' in it: such a
      // key is not quoted.
      const std::size_t lastAt = text.rfind('@');
      const auto offset = static_cast<std::size_t>(key.data() - text.data());
      if (lastAt != std::string_view::npos && offset < lastAt) {
        return Refuse("the history URL has a setting after '?' that the tool does not pass on (a '?' in the "
                      "password must be written %3F)");
      }
      std::string shown;
      for (char c : key.substr(0, 32)) shown += PlainText(std::string_view(&c, 1)) ? c : '?';
      return Refuse("the history URL's setting \"" + shown + "\" is not one the tool passes on");
    }
    url.settings.emplace_back(std::string(key), *value);
  }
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
