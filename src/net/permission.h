// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The permission service that guards the factory operations (serial-number
// and region writes, overwriting a device of another language or a sibling
// hardware). The cycle asks through this seam; without a service every request
// is refused, which is the safe side.

#include <string_view>

namespace isp {

class PermissionService {
 public:
  virtual ~PermissionService() = default;

  // The short query before a serial-number or region write.
  virtual bool AskPermission() = 0;

  // The release request for a language or sibling conflict, with the
  // descriptions of the device and of the package.
  virtual bool AskRelease(std::string_view deviceDescription,
                          std::string_view packageDescription, bool useEndpointFile) = 0;
};

class RefusingPermissionService : public PermissionService {
 public:
  bool AskPermission() override { return false; }
  bool AskRelease(std::string_view, std::string_view, bool) override { return false; }
};

}  // namespace isp
