// The password block of a login request: the password text, zero-padded to
// 64 bytes, of which only the first 16 bytes are enciphered as one AES-256
// block (FIPS-197, no chaining). The key is derived from the device
// identifier that travels in the same request, so the block hides nothing
// from an eavesdropper; it is kept because viewers speak it. Decrypted
// passwords are wiped as soon as they have been checked.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pinewell {

constexpr int kPasswordBlockSize = 64;
constexpr int kAesBlockSize = 16;
constexpr int kAes256KeySize = 32;

// 32 zero bytes into whose tail the identifier is copied reversed: its
// first character into the last byte, its second into the one before...
void password_key_from_uid(const char* uid, uint8_t key[kAes256KeySize]);

void aes256_block_encrypt(const uint8_t key[kAes256KeySize], const uint8_t in[kAesBlockSize],
                          uint8_t out[kAesBlockSize]);
void aes256_block_decrypt(const uint8_t key[kAes256KeySize], const uint8_t in[kAesBlockSize],
                          uint8_t out[kAesBlockSize]);

// The password text of a received block, zero-terminated (byte 63 forced
// to 0). The caller wipes `password` after the check.
void password_block_open(const uint8_t block[kPasswordBlockSize], const char* uid,
                         char password[kPasswordBlockSize]);

// The block a viewer sends for `password` (at most 63 bytes are kept).
void password_block_seal(const char* password, const char* uid,
                         uint8_t block[kPasswordBlockSize]);

// Clears memory that held a secret so that the clearing is not optimised away.
void secure_wipe(void* bytes, size_t size);

// The password text of a received block for as long as the check needs it;
// wiped when it goes out of scope.
class DecryptedPassword {
 public:
  DecryptedPassword(const uint8_t block[kPasswordBlockSize], const char* uid) {
    password_block_open(block, uid, text_);
  }
  ~DecryptedPassword() { secure_wipe(text_, sizeof text_); }
  DecryptedPassword(const DecryptedPassword&) = delete;
  DecryptedPassword& operator=(const DecryptedPassword&) = delete;
  const char* c_str() const { return text_; }

 private:
  char text_[kPasswordBlockSize];
};

}  // namespace pinewell
