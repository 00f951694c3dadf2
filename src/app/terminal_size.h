// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What standard output is: a terminal or not, and how wide.

#include <cstddef>

namespace isp {

bool StandardOutputIsTerminal();
// Columns of the terminal on standard output; 0 when it does not say.
std::size_t StandardOutputColumns();

}  // namespace isp
