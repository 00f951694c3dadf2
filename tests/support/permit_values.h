// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Service values for tests of the permission exchange: made up here, so that
// the expected bytes in the tests can be reckoned by hand and no test ever
// shows the values an installation shares with its service.

#include <sstream>
#include <string>
#include <vector>

#include "common/shared_values.h"

namespace isp::test {

inline SharedValues PermitTestValues() {
  SharedValues values = BuiltInSharedValues();
  values.serviceAddress = "127.0.0.1";
  values.servicePort = 60789;
  values.queryPhrase = "QUERY-PHRASE-016";
  values.identificationPhrase = "IDENT-PHRASE-0017";
  values.releasePhrase = "RELEASE-PHRASE16";
  values.answerPhrase = "ANSWER-PHR12";
  values.messageCheckSeed = 0x5A5AA5A5;
  values.scrambleTable = {0x07, 0x13, 0x29, 0x3B, 0x4F, 0x61, 0x7D};
  return values;
}

// "34 1F 27" -> {0x34, 0x1F, 0x27}
inline std::vector<uint8_t> Hex(const std::string& text) {
  std::istringstream in(text);
  std::vector<uint8_t> bytes;
  unsigned value = 0;
  while (in >> std::hex >> value) bytes.push_back(static_cast<uint8_t>(value));
  return bytes;
}

}  // namespace isp::test
