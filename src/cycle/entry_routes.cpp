/*
 * Maps an effective device type to the row that says how its boot loader is entered. Small helpers
 * build the rows and fill in just the arguments their route kind uses, leaving the others at their
 * defaults. RouteFor scans the rows and returns a reference to static data, so callers may keep
 * it. A type outside the ranges gets the fallback row of kind None.
 */
#include "cycle/entry_routes.h"

#include <array>

namespace isp {
namespace {

// 21 and 52 point at this one list, so an edit here changes both types.
constexpr KeyedAttempt k21[] = {{24, 0xDB00, 'N'}};
constexpr KeyedAttempt k22[] = {{3, 0xC000, 'N'}};
constexpr KeyedAttempt k65[] = {{12, 0xFFB2, 'N'}};
constexpr KeyedAttempt k49[] = {{24, 0xDB00, 'N'}, {6, 0xC900, 'N'}};
// The same divisor and word pairs as k49, but in the opposite order and with 'E' in place of 'N'.
constexpr KeyedAttempt k92[] = {{6, 0xC900, 'E'}, {24, 0xDB00, 'E'}};
constexpr KeyedAttempt k35[] = {{1, 0x9A0E, 'N'}};
constexpr KeyedAttempt k103[] = {{1, 0x9A0F, 'N'}};
constexpr KeyedAttempt k127[] = {{1, 0x9A10, 'N'}};

// The values follow the order of KeyWordArgs: {12, 100, 0xFFB2, 24, 0} is restart divisor 12, a
// 100 ms drain, word 0xFFB2, normal divisor 24, and the answer at the key's rate.
EntryRoute KeyWord(TypeRange types, KeyWordArgs args) {
  EntryRoute r{types, RouteKind::KeyWord};
  r.keyWord = args;
  return r;
}
EntryRoute Simple(TypeRange types, RouteKind kind) { return EntryRoute{types, kind}; }
EntryRoute Address(TypeRange types, AddressEntryArgs args) {
  EntryRoute r{types, RouteKind::Address};
  r.address = args;
  return r;
}
// The row stores a span, not a copy, so the attempts must live as long as the table; the constexpr
// arrays above do.
EntryRoute Keyed(TypeRange types, uint16_t restartDivisor, std::span<const KeyedAttempt> attempts) {
  EntryRoute r{types, RouteKind::Keyed};
  r.keyedRestartDivisor = restartDivisor;
  r.keyedAttempts = attempts;
  return r;
}

// The ranges do not overlap, so the order of the rows has no effect. A new row that overlaps an
// earlier one would be hidden for the types they share.
const auto kRoutes = std::to_array<EntryRoute>({
    KeyWord({1, 1}, {12, 100, 0xFFB2, 24, 0}),
    KeyWord({58, 58}, {12, 100, 0xFFB2, 24, 0}),
    Simple({3, 3}, RouteKind::SpeedHunt),
    Simple({8, 8}, RouteKind::SpeedHunt),
    KeyWord({5, 5}, {12, 0, 0xFFEC, 6, 0}),
    KeyWord({9, 9}, {12, 0, 0xFFB2, 24, 0}),
    KeyWord({13, 13}, {6, 0, 0xFFD9, 6, 0}),
    KeyWord({18, 18}, {6, 0, 0xFFF3, 2, 2}),
    Simple({12, 12}, RouteKind::EnterIspWord),
    Simple({25, 25}, RouteKind::EnterIspWord),
    Simple({27, 28}, RouteKind::EnterIspWord),
    Simple({33, 34}, RouteKind::EnterIspWord),
    Simple({36, 36}, RouteKind::EnterIspWord),
    Simple({40, 41}, RouteKind::EnterIspWord),
    Simple({61, 61}, RouteKind::EnterIspWord),
    Simple({29, 30}, RouteKind::EnterIspSpeed),
    Simple({37, 37}, RouteKind::EnterIspSpeed),
    Simple({42, 42}, RouteKind::EnterIspSpeed),
    Address({14, 14}, {"ISP", "isp", "", 2, 6, ""}),
    Address({15, 15}, {"ISJ", "isj", "ISP", 2, 6, "isp"}),
    Address({16, 16}, {"IST", "ist", "", 4, 12, ""}),
    Address({20, 20}, {"ISS", "iss", "", 2, 6, ""}),
    Address({59, 59}, {"ISA", "isa", "", 1, 1, ""}),
    Address({60, 60}, {"ISB", "isb", "", 1, 1, ""}),
    Simple({17, 17}, RouteKind::Tester),
    Simple({31, 32}, RouteKind::Tester),
    Keyed({21, 21}, 24, k21),
    Keyed({22, 23}, 24, k22),
    Keyed({52, 52}, 24, k21),
    Keyed({65, 65}, 6, k65),
    Keyed({49, 49}, 24, k49),
    Keyed({92, 92}, 24, k92),
    Keyed({35, 35}, 1, k35),
    Keyed({102, 102}, 1, k35),
    Keyed({123, 123}, 1, k35),
    Keyed({103, 103}, 1, k103),
    Keyed({127, 127}, 1, k127),
    Simple({116, 117}, RouteKind::Open115200),
    Simple({135, 135}, RouteKind::EntryMessage),
    Simple({140, 140}, RouteKind::EntryMessage),
    Simple({53, 55}, RouteKind::Common),
    Simple({67, 85}, RouteKind::Common),
    Simple({88, 91}, RouteKind::Common),
    Simple({93, 95}, RouteKind::Common),
    Simple({97, 97}, RouteKind::Common),
    Simple({101, 101}, RouteKind::Common),
    Simple({109, 109}, RouteKind::Common),
    Simple({111, 115}, RouteKind::Common),
    Simple({118, 122}, RouteKind::Common),
    Simple({124, 126}, RouteKind::Common),
    Simple({128, 129}, RouteKind::Common),
    Simple({132, 134}, RouteKind::Common),
    Simple({136, 136}, RouteKind::Common),
    Simple({143, 143}, RouteKind::Common),
    Simple({149, 151}, RouteKind::Common),
    Simple({30199, 30199}, RouteKind::Common),
});

// Not part of kRoutes, so type 0 reaches it by matching no row, like 24 or 199.
const EntryRoute kNoRoute{{0, 0}, RouteKind::None};

}  // namespace

const EntryRoute& RouteFor(uint16_t effectiveType) {
  for (const EntryRoute& route : kRoutes) {
    // Both ends count: {22, 23} takes 22 and 23, while 24 goes on to the next row.
    if (effectiveType >= route.types.first && effectiveType <= route.types.last) return route;
  }
  return kNoRoute;
}

}  // namespace isp
