// SPDX-License-Identifier: GPL-2.0-or-later
// A factory's history URL as the command line or ISP_HISTORY_URL gives it:
// the parser, the masked form every message shows, and the loopback guard.
// Input: the URL's bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "history/history_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace isp;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const HistoryUrlParse parse = ParseHistoryUrl(text);
  fuzz::Require(parse.url.has_value() == parse.error.empty(), "a URL both read and refused, or neither", text);
  const std::string masked = MaskedUrl(text);
  if (parse.url) {
    const HistoryUrl& url = *parse.url;
    fuzz::Require(!url.host.empty(), "a URL without a host was read", text);
    if (!url.port.empty()) {
      const long port = std::stol(url.port);
      fuzz::Require(port >= 1 && port <= 65535, "a port out of range was read", text);
    }
    for (const std::string* part : {&url.user, &url.database}) {
      for (char c : *part) fuzz::Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a control byte read", text);
    }
    if (IsLoopbackHost(url.host)) {
      fuzz::Require(url.host.rfind("127.", 0) == 0 || url.host == "::1", "a far host taken for loopback", url.host);
    }
  }
  // Whatever stands between the user name and the last '@' (the password,
  // written as it may be) is never shown, and never quoted by an error line.
  const std::size_t scheme = text.find("://");
  const std::size_t at = text.rfind('@');
  if (scheme != std::string::npos && at != std::string::npos && at > scheme && masked.rfind("postgres", 0) == 0) {
    const std::size_t colon = text.find(':', scheme + 3);
    if (colon != std::string::npos && colon < at) {
      // As shown: a control byte becomes '?'. Of everything between the user
      // name and the last '@', only the mask remains.
      std::string shown = text;
      for (char& c : shown) c = (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
      fuzz::Require(masked == shown.substr(0, colon + 1) + "****" + shown.substr(at),
                    "the masked URL keeps more than the user name, the host and what follows", masked);
      // The same URL with a password of plain letters: no error line ever
      // quotes it, whatever else the URL holds.
      constexpr std::string_view kMarker = "ZqXwZqXw";
      const std::string outside = text.substr(0, colon + 1) + text.substr(at);
      if (outside.find(kMarker) == std::string::npos) {
        const std::string marked = text.substr(0, colon + 1) + std::string(kMarker) + text.substr(at);
        const HistoryUrlParse markedParse = ParseHistoryUrl(marked);
        fuzz::Require(markedParse.error.find(kMarker) == std::string::npos, "an error line quotes the password",
                      markedParse.error);
        fuzz::Require(MaskedUrl(marked).find(kMarker) == std::string::npos, "the masked URL shows its password",
                      MaskedUrl(marked));
      }
    }
  }
  for (char c : masked) fuzz::Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a control byte shown", masked);
  return 0;
}
