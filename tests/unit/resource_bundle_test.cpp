// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/resource_bundle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "packages/container.h"
#include "packages/container_scan.h"
#include "packages/processor_family.h"
#include "support/bytes.h"
#include "support/family_shorthands.h"
#include "support/temp_dir.h"
#include "support/untouched_image.h"

namespace isp {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

constexpr ContainerSeeds kBundleSeeds{0x600DCAFE, 0x13579BDF};

using test::B50;
using test::Concat;
using test::F256;
using test::kUntouched;
using test::LittleEndian32;
using test::RandomBytes;
using test::TempDir;

class ResourceBundle : public testing::Test {
 protected:
  TempDir dir_;
  // Sized for the largest family, so a package of any family fits.
  Bytes image_ = Bytes(kProgramImageSize, kUntouched);
};

// An executable with one container and, behind it, the companion package
// body, an arbitrary resource and an empty one.
class CarriedResources : public ResourceBundle {
 protected:
  CarriedResources()
      : companionPlain_(RandomBytes(F256().dataLength, 1)),
        packagePlain_(RandomBytes(B50().dataLength, 2)),
        other_(RandomBytes(300, 3)) {
    const Bytes bundle = BuildResourceBundle(
        {{"CMPAK2", SealResourceBody(companionPlain_, kBundleSeeds)}, {"other", other_}, {"empty", {}}});
    Bytes program(kScanStartOffset, 0x11);
    path_ = dir_.Write("isp", Concat({program, SealContainer(packagePlain_, kBundleSeeds), bundle}));
  }
  bool ImageHolds(const Bytes& plain) const {
    return std::equal(plain.begin(), plain.end(), image_.begin());
  }

  Bytes companionPlain_;
  Bytes packagePlain_;
  Bytes other_;
  std::string path_;
};

TEST_F(CarriedResources, EveryResourceReadsBackByName) {
  // Names come back in the order they were given to the builder.
  EXPECT_EQ(ListNamedResources(path_), (std::vector<std::string>{"CMPAK2", "other", "empty"}));
  EXPECT_EQ(ReadNamedResource(path_, "other"), other_);
  // An empty resource yields an empty vector, while an unknown name yields nullopt; callers can
  // tell them apart.
  EXPECT_EQ(ReadNamedResource(path_, "empty"), Bytes{});
  // Names match exactly: neither another case nor a mere prefix is accepted.
  EXPECT_EQ(ReadNamedResource(path_, "OTHER"), std::nullopt);
  EXPECT_EQ(ReadNamedResource(path_, "CMPAK"), std::nullopt);
}

TEST_F(CarriedResources, CompanionPackageReadsIntoTheImage) {
  const ContainerRead read = ReadPackageFromResource(
      path_, "CMPAK2", static_cast<int32_t>(F256().containerLength), kBundleSeeds, image_);
  EXPECT_EQ(read.status, ReadStatus::Found);
  EXPECT_EQ(read.family, Family::F256);
  EXPECT_TRUE(ImageHolds(companionPlain_));
}

// The bundle behind the containers changes nothing for the scan.
TEST_F(CarriedResources, ContainerScanIgnoresTheBundle) {
  EXPECT_EQ(ReadPackageFromExecutable(path_, 1, kBundleSeeds, image_).status, ReadStatus::Found);
  EXPECT_TRUE(ImageHolds(packagePlain_));
  EXPECT_EQ(ReadPackageFromExecutable(path_, 2, kBundleSeeds, image_).status, ReadStatus::NotFound);
}

TEST_F(CarriedResources, MissingResourceOrUnknownLengthIsAReadErrorBeforeAnyByteIsUsed) {
  const struct {
    const char* name;
    int32_t length;
  } kCases[] = {{"CMPAK3", 32772}, {"CMPAK2", 1000}, {"CMPAK2", 0}, {"CMPAK2", -32772}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.length));
    EXPECT_EQ(ReadPackageFromResource(path_, c.name, c.length, kBundleSeeds, image_).status,
              ReadStatus::ReadError);
    EXPECT_TRUE(
        std::all_of(image_.begin(), image_.end(), [](uint8_t b) { return b == kUntouched; }));
  }
  EXPECT_EQ(ReadPackageFromResource(dir_.File("missing"), "CMPAK2", 32772, kBundleSeeds, image_).status,
            ReadStatus::ReadError);
}

// Resource bodies that are short, long, damaged or of another length.
TEST_F(ResourceBundle, CompanionBodyChecks) {
  const Bytes plain = RandomBytes(B50().dataLength, 4);
  const Bytes body = SealResourceBody(plain, kBundleSeeds);
  const std::size_t dataLength = B50().dataLength;
  const auto changed = [&](std::size_t at) {
    Bytes damaged = body;
    damaged[at] ^= 0x80;
    return damaged;
  };
  const struct {
    const char* what;
    Bytes resource;
    int32_t length;
    ReadStatus status;
  } kCases[] = {
      {"whole body", body, static_cast<int32_t>(B50().containerLength), ReadStatus::Found},
      {"bytes after the check are not read", Concat({body, Bytes(9, 0)}),
       static_cast<int32_t>(B50().containerLength), ReadStatus::Found},
      {"data cut short", Bytes(body.begin(), body.begin() + 100),
       static_cast<int32_t>(B50().containerLength), ReadStatus::ReadError},
      {"three check bytes", Bytes(body.begin(), body.end() - 1),
       static_cast<int32_t>(B50().containerLength), ReadStatus::ReadError},
      {"last data byte changed", changed(dataLength - 1),
       static_cast<int32_t>(B50().containerLength), ReadStatus::ReadError},
      {"check changed", changed(dataLength + 3), static_cast<int32_t>(B50().containerLength),
       ReadStatus::ReadError},
      {"stated length of another family", body,
       static_cast<int32_t>(GetFamilyInfo(Family::B64).containerLength), ReadStatus::ReadError},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string path =
        dir_.Write("isp", Concat({Bytes(100, 0), BuildResourceBundle({{"CMPAK2", c.resource}})}));
    EXPECT_EQ(ReadPackageFromResource(path, "CMPAK2", c.length, kBundleSeeds, image_).status, c.status);
    if (c.status == ReadStatus::Found) {
      EXPECT_TRUE(std::equal(plain.begin(), plain.end(), image_.begin()));
    }
  }
}

// A bundle with one 10-byte resource "A" behind 64 bytes of program. Bundle
// offsets: data 0..9; directory 10..24 (count 10, name length 14, name 16,
// offset 17, size 21); trailer 25..40 (directory size 25, bundle size 29, magic 33).
struct Damage {
  const char* what;
  std::size_t at;  // bundle offset of the field
  uint32_t value;  // written little-endian over 4 bytes (2 for the name length)
  std::size_t width = 4;
};

void Put(Bytes& bytes, std::size_t at, uint32_t value, std::size_t width) {
  // Takes the low byte first. With width 2, 0xFFFF replaces just the name length and spares the
  // name at offset 16. Widths above 4 would shift by more than the value has bits.
  for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST_F(ResourceBundle, DamagedDirectoryOrTrailerGivesNothing) {
  const Bytes program(64, 0x22);
  const Bytes bundle = BuildResourceBundle({{"A", RandomBytes(10, 5)}});
  ASSERT_EQ(bundle.size(), 41u);
  const std::string sound = dir_.Write("sound", Concat({program, bundle}));
  ASSERT_EQ(ReadNamedResource(sound, "A"), RandomBytes(10, 5));

  const Damage kCases[] = {
      {"magic", 33, 0x00505349},
      {"directory size past the bundle", 25, 26},
      {"directory size huge", 25, 0xFFFFFFFF},
      {"directory size short", 25, 14},
      {"bundle size past the file", 29, 41 + 64 + 1},
      {"bundle size smaller than directory and trailer", 29, 30},
      {"bundle starting one byte late", 29, 40},
      {"count larger", 10, 2},
      {"count zero", 10, 0},
      {"name length past the directory", 14, 0xFFFF, 2},
      {"offset past the resources", 17, 1},
      {"offset huge", 17, 0xFFFFFFFF},
      {"size past the resources", 21, 11},
      {"size huge", 21, 0xFFFFFFFF},
  };
  for (const Damage& d : kCases) {
    SCOPED_TRACE(d.what);
    Bytes damaged = bundle;
    Put(damaged, d.at, d.value, d.width);
    const std::string path = dir_.Write("damaged", Concat({program, damaged}));
    EXPECT_EQ(ReadNamedResource(path, "A"), std::nullopt);
    EXPECT_TRUE(ListNamedResources(path).empty());
    EXPECT_EQ(ReadPackageFromResource(path, "A", 32772, kBundleSeeds, image_).status,
              ReadStatus::ReadError);
  }
}

TEST_F(ResourceBundle, FilesWithoutASoundBundleGiveNothing) {
  const Bytes bundle = BuildResourceBundle({{"A", RandomBytes(10, 5)}});
  // The trailer has to be the last 16 bytes of the file. Cutting one byte or appending three moves
  // it out of place, and a trailer on its own states a bundle of 41 bytes in a file of 16.
  const struct {
    const char* what;
    Bytes file;
  } kCases[] = {
      {"empty file", {}},
      {"plain program", Bytes(5000, 0x33)},
      {"trailer only", Bytes(bundle.end() - 16, bundle.end())},
      {"last byte cut off", Bytes(bundle.begin(), bundle.end() - 1)},
      {"bytes appended behind the trailer", Concat({bundle, Bytes(3, 0)})},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.Write("file", c.file);
    EXPECT_EQ(ReadNamedResource(path, "A"), std::nullopt);
    EXPECT_TRUE(ListNamedResources(path).empty());
  }
  EXPECT_EQ(ReadNamedResource(dir_.File("missing"), "A"), std::nullopt);
  EXPECT_TRUE(ListNamedResources(dir_.File("missing")).empty());
}

TEST_F(ResourceBundle, EmptyBundleHoldsNoNames) {
  const std::string path = dir_.Write("isp", Concat({Bytes(10, 0), BuildResourceBundle({})}));
  // A valid bundle without resources looks the same to callers as no bundle at all.
  EXPECT_TRUE(ListNamedResources(path).empty());
  EXPECT_EQ(ReadNamedResource(path, "A"), std::nullopt);
}

TEST(ResourceBundleBuild, RefusesBundlesItCannotDescribeSafely) {
  const auto marker = ContainerMarker();
  // The marker sits between other bytes, so the builder has to search the whole resource and not
  // just its start.
  const Bytes withMarker = Concat({Bytes(5, 1), Bytes(marker.begin(), marker.end()), Bytes(5, 1)});
  // In order: an empty name, a duplicate name, a name longer than the 65535 that the 16-bit length
  // field can hold, and a resource containing the marker, which a container scan could mistake for
  // a package.
  const std::vector<std::vector<NamedResource>> kCases = {
      {{"", {1}}},
      {{"A", {1}}, {"A", {2}}},
      {{std::string(70000, 'n'), {1}}},
      {{"A", withMarker}},
  };
  for (const auto& resources : kCases) {
    EXPECT_THROW(BuildResourceBundle(resources), std::invalid_argument);
  }
}

}  // namespace
}  // namespace isp
