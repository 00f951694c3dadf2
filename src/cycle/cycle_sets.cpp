#include "cycle/cycle_sets.h"

namespace isp {
namespace {

constexpr TypeRange kSelfRestart[] = {
    {68, 75},   {80, 85},   {88, 88},   {97, 97},   {101, 102}, {109, 109}, {114, 118},
    {123, 123}, {134, 134}, {151, 151}, {160, 160}, {193, 198}, {200, 207},
};
constexpr TypeRange kFullAutoRestart[] = {
    {53, 55}, {79, 79}, {95, 95}, {99, 99}, {103, 103}, {129, 129}, {135, 135}, {137, 137}, {140, 140},
};
constexpr TypeRange kSlowMode[] = {
    {1, 2},   {7, 7},   {11, 12}, {25, 25}, {27, 30}, {33, 34}, {36, 37},  {40, 42},
    {45, 45}, {58, 58}, {61, 61}, {99, 99}, {126, 126}, {135, 135}, {140, 140},
};
constexpr TypeRange kTypeReporting[] = {
    {26, 26}, {95, 96}, {99, 100}, {105, 105}, {118, 118}, {124, 132}, {134, 253}, {256, 65535},
};
constexpr TypeRange kRerun[] = {
    {26, 26},   {29, 30},   {37, 37},   {42, 42},   {99, 100},  {102, 102}, {105, 105},
    {116, 116}, {119, 125}, {131, 131}, {135, 136}, {138, 138}, {140, 140}, {144, 144},
    {146, 148}, {150, 150}, {152, 154}, {157, 160},
};
constexpr TypeRange kNoVerify[] = {
    {26, 26},   {29, 30},   {37, 37},   {42, 42},   {99, 100},  {105, 105}, {131, 131},
    {135, 135}, {138, 138}, {140, 140}, {144, 144}, {146, 148}, {152, 154}, {157, 160},
};
constexpr TypeRange kBusExpander[] = {{193, 198}, {200, 207}};
constexpr TypeRange kDefaultRestore[] = {{12, 12}, {25, 25}, {27, 30}, {33, 34}, {36, 42}, {61, 61}};

}  // namespace

const TypeSet kSelfRestartTypes = kSelfRestart;
const TypeSet kFullAutoRestartTypes = kFullAutoRestart;
const TypeSet kSlowModeTypes = kSlowMode;
const TypeSet kTypeReportingTypes = kTypeReporting;
const TypeSet kRerunTypes = kRerun;
const TypeSet kNoVerifyTypes = kNoVerify;
const TypeSet kBusExpanderTypes = kBusExpander;
const TypeSet kDefaultRestoreTypes = kDefaultRestore;

bool IsSelfRestart(uint16_t deviceType, uint16_t effectiveType) {
  return effectiveType == 199 || IsIn(kSelfRestartTypes, deviceType);
}

bool IsBusModule(uint16_t deviceType, uint16_t effectiveType) {
  return effectiveType == 199 || IsIn(kBusExpanderTypes, deviceType);
}

}  // namespace isp
