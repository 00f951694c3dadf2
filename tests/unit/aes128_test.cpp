// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/aes128.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "link/aes_cbc.h"
#include "support/bytes.h"

namespace isp {
namespace {

using Bytes = std::vector<uint8_t>;
using AesBlock = std::array<uint8_t, kAesBlockSize>;
using test::RandomBytes;

// Takes two digits per byte, so "0a1b" gives 0x0A, 0x1B. An odd last digit is dropped, and a pair
// that does not start with a number makes std::stoi throw.
Bytes FromHex(std::string_view hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

AesBlock ToBlock(const Bytes& bytes) {
  AesBlock block{};
  std::copy_n(bytes.begin(), kAesBlockSize, block.begin());
  return block;
}

// OpenSSL's AES-128, no padding: the independent oracle for the cipher and the mode.
Bytes OpenSslEncrypt(const EVP_CIPHER* cipher, const Bytes& key, const AesBlock* iv, const Bytes& input) {
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
      EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  Bytes output(input.size() + kAesBlockSize);
  int written = 0;
  int finalWritten = 0;
  if (!context || key.size() != kAesKeySize ||
      EVP_EncryptInit_ex(context.get(), cipher, nullptr, key.data(),
                         iv != nullptr ? iv->data() : nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
      EVP_EncryptUpdate(context.get(), output.data(), &written, input.data(),
                        static_cast<int>(input.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), output.data() + written, &finalWritten) != 1) {
    throw std::runtime_error("OpenSSL encryption failed");
  }
  output.resize(static_cast<std::size_t>(written + finalWritten));
  return output;
}

AesBlock OracleBlock(const Bytes& key, const AesBlock& block) {
  return ToBlock(OpenSslEncrypt(EVP_aes_128_ecb(), key, nullptr, Bytes(block.begin(), block.end())));
}

// The message mode built from OpenSSL pieces: CBC with IV = E(0) over the full
// blocks, then the tail XORed with E(last ciphertext block, or IV).
Bytes OracleMode(const Bytes& key, const Bytes& plain) {
  const AesBlock iv = OracleBlock(key, AesBlock{});
  const std::size_t fullBytes = plain.size() - plain.size() % kAesBlockSize;
  Bytes cipher = OpenSslEncrypt(EVP_aes_128_cbc(), key, &iv,
                                Bytes(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(fullBytes)));
  const AesBlock lastIv =
      fullBytes == 0 ? iv : ToBlock(Bytes(cipher.end() - kAesBlockSize, cipher.end()));
  const AesBlock keystream = OracleBlock(key, lastIv);
  for (std::size_t i = fullBytes; i < plain.size(); ++i) {
    cipher.push_back(static_cast<uint8_t>(plain[i] ^ keystream[i - fullBytes]));
  }
  return cipher;
}

// Key and blocks are hex text for FromHex. The name becomes part of the test name, so it must be
// unique and made of letters, digits or underscores.
struct KnownBlock {
  const char* name;
  const char* key;
  const char* plain;
  const char* cipher;
};

class AesKnownBlock : public ::testing::TestWithParam<KnownBlock> {};

TEST_P(AesKnownBlock, EncryptsAndDecrypts) {
  const KnownBlock& vector = GetParam();
  const Aes128 aes(FromHex(vector.key));
  AesBlock block = ToBlock(FromHex(vector.plain));
  aes.EncryptBlock(block);
  EXPECT_EQ(Bytes(block.begin(), block.end()), FromHex(vector.cipher));
  aes.DecryptBlock(block);
  EXPECT_EQ(Bytes(block.begin(), block.end()), FromHex(vector.plain));
}

INSTANTIATE_TEST_SUITE_P(
    Fips197, AesKnownBlock,
    ::testing::Values(KnownBlock{"AppendixC1", "000102030405060708090a0b0c0d0e0f",
                                 "00112233445566778899aabbccddeeff",
                                 "69c4e0d86a7b0430d8cdb78070b4c55a"},
                      KnownBlock{"AppendixB", "2b7e151628aed2a6abf7158809cf4f3c",
                                 "3243f6a8885a308d313198a2e0370734",
                                 "3925841d02dc09fbdc118597196a0b32"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Aes128, RandomBlocksMatchOpenSsl) {
  for (uint32_t seed = 1; seed <= 32; ++seed) {
    const Bytes key = RandomBytes(kAesKeySize, seed);
    const AesBlock plain = ToBlock(RandomBytes(kAesBlockSize, seed + 1000));
    const Aes128 aes(key);
    AesBlock block = plain;
    aes.EncryptBlock(block);
    EXPECT_EQ(block, OracleBlock(key, plain)) << "seed " << seed;
    aes.DecryptBlock(block);
    EXPECT_EQ(block, plain) << "seed " << seed;
  }
}

// A key is cut to 16 bytes or padded with zero bytes.
TEST(Aes128, KeyOfAnyLengthIsCutOrZeroPadded) {
  const Bytes longKey = RandomBytes(32, 7);
  const AesBlock plain = ToBlock(RandomBytes(kAesBlockSize, 8));
  for (const std::size_t length : {0, 1, 5, 15, 16, 17, 32}) {
    const Bytes given(longKey.begin(), longKey.begin() + static_cast<std::ptrdiff_t>(length));
    Bytes effective(kAesKeySize, 0);
    std::copy_n(given.begin(), std::min(length, kAesKeySize), effective.begin());
    AesBlock block = plain;
    Aes128(given).EncryptBlock(block);
    EXPECT_EQ(block, OracleBlock(effective, plain)) << "key length " << length;

    Bytes text = RandomBytes(40, 9);
    Bytes withEffective = text;
    AesEncrypt(text, given);
    AesEncrypt(withEffective, effective);
    EXPECT_EQ(text, withEffective) << "key length " << length;
  }
}

class AesModeAgainstOpenSsl : public ::testing::TestWithParam<std::size_t> {};

TEST_P(AesModeAgainstOpenSsl, MatchesOpenSslAndDecryptsBack) {
  const std::size_t length = GetParam();
  const Bytes key = RandomBytes(kAesKeySize, static_cast<uint32_t>(length));
  const Bytes plain = RandomBytes(length, static_cast<uint32_t>(length) + 500);
  const Bytes expected = OracleMode(key, plain);

  Bytes text = plain;
  AesEncrypt(text, key);
  EXPECT_EQ(text, expected);
  // Decryption starts from OpenSSL's ciphertext, not from the text above, so matching mistakes in
  // both directions cannot cancel out.
  Bytes back = expected;
  AesDecrypt(back, key);
  EXPECT_EQ(back, plain);
}

// 1 and 15 are tail only, 16 and 32 have no tail, and the others have both; 255 is 15 blocks and a
// tail of 15.
INSTANTIATE_TEST_SUITE_P(Lengths, AesModeAgainstOpenSsl,
                         ::testing::Values(1, 15, 16, 17, 28, 32, 33, 255));

TEST(AesMode, DecryptInvertsEncryptForEveryShortLength) {
  const Bytes key = RandomBytes(kAesKeySize, 77);
  for (std::size_t length = 0; length <= 64; ++length) {
    const Bytes plain = RandomBytes(length, static_cast<uint32_t>(length) + 78);
    Bytes text = plain;
    AesEncrypt(text, key);
    ASSERT_EQ(text.size(), length);
    // An empty text has nothing to change, so it can only be checked for staying empty.
    if (length > 0) {
      EXPECT_NE(text, plain) << "length " << length;
    }
    AesDecrypt(text, key);
    EXPECT_EQ(text, plain) << "length " << length;
  }
}

// Nothing is chained from one message to the next.
TEST(AesMode, EveryMessageStartsFromTheSameIv) {
  const Bytes key = RandomBytes(kAesKeySize, 90);
  const Bytes plain = RandomBytes(37, 91);
  Bytes first = plain;
  Bytes second = plain;
  AesEncrypt(first, key);
  AesEncrypt(second, key);
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace isp
