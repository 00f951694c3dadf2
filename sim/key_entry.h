#pragma once
// The program's entry by key: after the wake-up burst of eight 0xFF it hears
// the type's entry key and then either the word of the line it listens on
// (in the route's byte order) or a speed byte, and hands over to its boot
// loader.

#include <cstdint>
#include <deque>

#include "sim/program_part.h"

namespace isp::sim {

class KeyEntry : public ProgramPart {
 public:
  // `mode` is KeyWord or KeySpeed.
  KeyEntry(const ProgramContext& context, EntryMode mode) : context_(context), mode_(mode) {}

  void Start() override { recent_.clear(); }
  void OnByte(uint8_t byte) override;

 private:
  bool EnterOnWord() const;  // true when the entry was taken
  bool EnterOnSpeed() const;
  bool EnterOnKey() const;

  const ProgramContext& context_;
  EntryMode mode_;
  std::deque<uint8_t> recent_;
};

}  // namespace isp::sim
