// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The figures of the families the package tests read most, by their names.

#include "packages/processor_family.h"

namespace isp::test {

inline const FamilyInfo& B50() { return GetFamilyInfo(Family::B50); }
inline const FamilyInfo& F256() { return GetFamilyInfo(Family::F256); }
inline const FamilyInfo& R224() { return GetFamilyInfo(Family::R224); }

}  // namespace isp::test
