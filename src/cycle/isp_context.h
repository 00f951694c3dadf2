// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Everything the tool keeps for its whole life, in one object: the cycle state,
// the package set and the program image, and the seams to the outside. Tests
// create as many contexts as they like.

#include <cstdint>
#include <vector>

#include "common/shared_values.h"
#include "state/cycle_state.h"
#include "host/controls.h"
#include "host/operator.h"
#include "packages/package_loader.h"
#include "packages/package_set.h"
#include "packages/processor_family.h"
#include "packages/program_image.h"

namespace isp {

struct IspContext {
  IspContext(const SharedValues& sharedValues, Operator& oper, Controls& ctrls,
             PackageSources packageSources, ImageMemory& imageMemory = HeapImageMemory())
      : image(imageMemory), values(sharedValues), op(oper), controls(ctrls),
        sources(std::move(packageSources)) {}

  IspContext(const IspContext&) = delete;
  IspContext& operator=(const IspContext&) = delete;

  CycleState state;
  PortOptions portOptions;  // the port dialog's option boxes, kept between cycles
  PackageLoaderState loader;
  PackageSet packageSet;
  ProgramImage image;

  const SharedValues& values;
  Operator& op;
  Controls& controls;
  PackageSources sources;

  // The view of this context that package loading works on.
  PackageContext Packages() {
    return PackageContext{state, loader, packageSet, image, values, op, controls, sources, state.AutoMode};
  }
};

}  // namespace isp
