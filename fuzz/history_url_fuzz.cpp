// SPDX-License-Identifier: GPL-2.0-or-later
// A factory's history URL as the command line or ISP_HISTORY_URL gives it:
// the parser, the masked form every message shows, and the loopback guard.
// Input: the URL's bytes.

#include <algorithm>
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
  // Whatever stands between the user name and the last '@' is never shown,
  // read or refused, unless the same text also stands after it.
  const std::size_t scheme = text.find("://");
  const std::size_t at = text.rfind('@');
  if (scheme != std::string::npos && at != std::string::npos && at > scheme && masked.rfind("postgres", 0) == 0) {
    const std::size_t colon = text.find(':', scheme + 3);
    if (colon != std::string::npos && colon < at) {
      const std::string secret = text.substr(colon + 1, at - colon - 1);
      // (A password of stars looks like its own mask.)
      if (secret.size() >= 4 && secret.find_first_not_of('*') != std::string::npos &&
          text.find(secret, at) == std::string::npos && text.substr(0, colon).find(secret) == std::string::npos) {
        // The masked URL begins as the URL does, up to that ':'.
        fuzz::Require(masked.substr(std::min(colon + 1, masked.size())).find(secret) == std::string::npos,
                      "the masked URL shows its password", masked);
        fuzz::Require(parse.error.find(secret) == std::string::npos, "an error line quotes the password", parse.error);
      }
    }
  }
  for (char c : masked) fuzz::Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a control byte shown", masked);
  return 0;
}
