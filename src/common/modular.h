// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Counters, tick differences and checksums wrap modulo their width; the one
// signed sum that must not wrap reports its overflow instead.

#include <concepts>
#include <cstdint>

namespace isp {

template <typename T>
concept WrappingCounter =
    std::same_as<T, uint8_t> || std::same_as<T, uint16_t> || std::same_as<T, uint32_t>;

// counter := (counter + operand) mod 2^width.
template <WrappingCounter T>
constexpr void WrapAdd(T& counter, T operand) {
  // Computed in 32-bit unsigned so the narrow types never promote to a signed int.
  counter = static_cast<T>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(operand));
}

// counter := (counter - operand) mod 2^width.
template <WrappingCounter T>
constexpr void WrapSub(T& counter, T operand) {
  counter = static_cast<T>(static_cast<uint32_t>(counter) - static_cast<uint32_t>(operand));
}

// counter := counter + operand for the signed sums that cannot overflow in a
// sound run. On overflow the counter is left unchanged and the result is false;
// the caller treats that as an error.
[[nodiscard]] constexpr bool CheckedAdd(int32_t& counter, int32_t operand) {
  int32_t sum = 0;
  if (__builtin_add_overflow(counter, operand, &sum)) return false;
  counter = sum;
  return true;
}

}  // namespace isp
