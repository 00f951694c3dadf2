// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/package_identity.h"

#include "packages/identity_block.h"
#include "packages/image_fingerprint.h"
#include "packages/version_lookup.h"

namespace isp {
namespace {

constexpr std::size_t kBlockSize = 64;

PackageIdentity FromBlock(std::span<const uint8_t> data, std::size_t offset) {
  IdentityResult parsed = ParseIdentityBlock(data.subspan(offset).first<kBlockSize>());
  return PackageIdentity{std::move(parsed.record), parsed.deviceType, parsed.language, false, 0};
}

}  // namespace

bool PackageIdentity::FromIdentityBlock() const {
  return RecordKindOf(version) == RecordKind::Block;
}

PackageIdentity ReadPackageIdentity(std::span<const uint8_t> data, const FamilyInfo& family,
                                    std::span<const FingerprintRow> fingerprints) {
  if (family.identityOffset) return FromBlock(data, *family.identityOffset);

  // Fingerprint families: a block at the very end, else the version table keyed
  // by the fingerprint of the last 128 bytes, with a block just before them.
  const std::size_t size = data.size();
  // The subtractions here and below need at least 192 bytes of data, as nothing checks the size.
  PackageIdentity identity = FromBlock(data, size - kBlockSize);
  identity.clockVariantKnown = true;
  identity.clockVariant = 1;
  if (identity.FromIdentityBlock()) return identity;

  // With 1024 bytes of data, the fingerprint covers 896 to 1023 and the lookup's block covers 832
  // to 895.
  const uint16_t fingerprint = FingerprintOf(data.subspan(size - 2 * kBlockSize, 2 * kBlockSize));
  VersionLookupResult found =
      LookupVersion(data.subspan(size - 3 * kBlockSize, kBlockSize), fingerprint, fingerprints);
  identity.version = std::move(found.record);
  // Without a type from the lookup, the one parsed from the end block stays.
  if (found.deviceType) identity.hardwareType = *found.deviceType;
  identity.language = found.language;
  identity.clockVariant = found.clockVariant;
  return identity;
}

}  // namespace isp
