/*
 * Tests the password block: the AES-256 block cipher against a known-answer vector, the 32-byte
 * key built from a device identifier, and sealing and opening a 64-byte password block.
 */
#include "libpinewell/password_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

using namespace pinewell;
using testing_support::from_hex;

namespace {

TEST(PasswordBlockTest, Aes256MatchesFips197KnownAnswer) {
  std::vector<uint8_t> key = from_hex("000102030405060708090a0b0c0d0e0f"
                                      "101112131415161718191a1b1c1d1e1f");
  std::vector<uint8_t> plain = from_hex("00112233445566778899aabbccddeeff");
  std::vector<uint8_t> cipher = from_hex("8ea2b7ca516745bfeafc49904b496089");
  uint8_t out[16];
  aes256_block_encrypt(key.data(), plain.data(), out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 16), cipher);
  aes256_block_decrypt(key.data(), cipher.data(), out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 16), plain);
}

TEST(PasswordBlockTest, KeyIsTheIdentifierReversedAtTheEnd) {
  uint8_t key[32];
  // The 13-character identifier is reversed into the last 13 key bytes, and the first 19 bytes
  // stay zero.
  password_key_from_uid("P0123456789AB", key);
  std::vector<uint8_t> expected(19, 0);
  for (char c : std::string("BA9876543210P")) expected.push_back(uint8_t(c));
  EXPECT_EQ(std::vector<uint8_t>(key, key + 32), expected);
}

TEST(PasswordBlockTest, OnlyTheFirstSixteenBytesAreEnciphered) {
  const char* uid = "P0123456789AB";
  const std::string password = "abcdefghijklmnopqrst";  // 20 characters
  uint8_t block[64];
  // With a 20-character password only bytes 0..15 change; bytes 16..19 stay plain text, and
  // DecryptedPassword still recovers all 20.
  password_block_seal(password.c_str(), uid, block);
  EXPECT_NE(std::memcmp(block, password.data(), 16), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block) + 16, 4), "qrst");
  EXPECT_EQ(std::string(DecryptedPassword(block, uid).c_str()), password);
  char opened[64];
  // Byte 63 is forced to 0 even when the sender filled the whole block.
  std::memset(block, 'x', 64);
  password_block_open(block, uid, opened);
  EXPECT_EQ(opened[63], 0);
  // The opened text is 63 bytes long because the forced zero in byte 63 ends it.
  EXPECT_EQ(std::strlen(opened), 63u);
}

}  // namespace
