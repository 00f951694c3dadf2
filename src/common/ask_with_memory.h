// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The one operator question of the cycle, with a remembered-answer counter:
// a question answered Yes is not asked again for a while within one Program
// command, so retries of an attempt do not put it to the operator each time.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/operator.h"

namespace isp {

// Question kinds: 0 information (OK); 1 confirmation and 2 warning (Yes, No);
// 3 confirmation and 4 warning (Yes, No, Yes to All). Other values act as 0.
inline constexpr int kKindInformation = 0;
inline constexpr int kKindConfirm = 1;
inline constexpr int kKindWarn = 2;
inline constexpr int kKindConfirmAll = 3;
inline constexpr int kKindWarnAll = 4;

// Silent Yes answers after a plain Yes to kinds 1 and 2, and after Yes to All.
inline constexpr uint8_t kRememberedYes = 3;
inline constexpr uint8_t kRememberedYesToAll = 130;

// Longest message a dialog shows; longer messages are cut to this many bytes.
inline constexpr std::size_t kMaxQuestionLength = 255;

// Counter not 0: count it down and answer Yes without a dialog. Otherwise ask:
// - Yes: true; kinds 1 and 2 set the counter to 3, kinds 0, 3 and 4 leave it 0.
// - Yes to All: true, counter 130 for kinds 3 and 4; for the kinds that offer no
//   such button it counts as a plain Yes.
// - anything else (No, OK, closed): false, counter 0.
// The routine does not look at the automation flags; callers skip the question
// when nobody is to be asked.
bool AskWithMemory(Operator& op, std::string_view message, int kind, uint8_t& counter);

}  // namespace isp
