#pragma once
// The main window's switches that the core reads or sets. The window implements
// them with widgets; headless runs and tests keep them as plain data.

#include <string_view>

namespace isp {

class Controls {
 public:
  virtual ~Controls() = default;

  // The label under the status panel that names the current package (`Lver`).
  virtual void ShowPackageCaption(std::string_view caption) = 0;

  // Visibility of the Info button (`Iinfo`).
  virtual void SetInfoButtonVisible(bool visible) = 0;
};

}  // namespace isp
