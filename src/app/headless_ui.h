#pragma once
// The operator side of a run without a display: messages go to the terminal,
// questions get the safe answer (nobody is there to give another).

#include <iosfwd>
#include <string>

#include "host/controls.h"
#include "host/operator.h"

namespace isp {

class HeadlessOperator : public Operator {
 public:
  HeadlessOperator(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  Answer Ask(std::string_view message, int kind) override;
  void ShowMessage(std::string_view message, MessageIcon icon) override;
  ListChoice ChooseFromList(std::string_view title, std::string_view info,
                            const std::vector<std::string>& items) override;

 private:
  std::ostream& out_;
  std::ostream& err_;
};

class HeadlessControls : public Controls {
 public:
  void ShowPackageCaption(std::string_view caption) override { caption_ = caption; }
  void SetInfoButtonVisible(bool visible) override { infoVisible_ = visible; }

  const std::string& Caption() const { return caption_; }
  bool InfoVisible() const { return infoVisible_; }

 private:
  std::string caption_;
  bool infoVisible_ = false;
};

}  // namespace isp
