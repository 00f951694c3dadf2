// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The operator and status panel of a benchmark: nobody answers, nothing is drawn.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/operator.h"
#include "host/status_sink.h"

namespace isp::bench {

struct QuietOperator : Operator {
  Answer Ask(std::string_view, int) override { return Answer::No; }
  void ShowMessage(std::string_view, MessageIcon) override {}
  ListChoice ChooseFromList(std::string_view, std::string_view, const std::vector<std::string>&) override {
    return {};
  }
  ListChoice ChooseCardAddress(std::string_view, const std::vector<std::string>&, std::size_t) override {
    return {};
  }
  std::optional<std::string> InputText(std::string_view, std::string_view, std::string_view) override {
    // No value at all, which a caller can tell from an entered but empty text.
    return std::nullopt;
  }
  // Returns false and leaves both output parameters as the caller set them.
  bool ChoosePortDialog(const PortDialogOffer&, PortOptions&, std::string&) override { return false; }
};

struct QuietStatus : StatusSink {
  void Clear() override {}
  void Add(std::string_view) override {}
  void Status(std::string_view, int, uint8_t) override {}
  void Progress(uint32_t, uint32_t, uint32_t) override {}
  void Title(std::string_view) override {}
};

}  // namespace isp::bench
