/*
 * Derives an AES-256 key from the identifier and enciphers or deciphers the first 16 bytes of a
 * 64-byte password block with Nettle, wiping keys, contexts and plaintext copies after use.
 */
#include "libpinewell/password_block.h"

#include <nettle/aes.h>
#include <strings.h>

#include <cstring>

namespace pinewell {

void password_key_from_uid(const char* uid, uint8_t key[kAes256KeySize]) {
  std::memset(key, 0, kAes256KeySize);
  size_t length = strnlen(uid, kAes256KeySize);
  // Example: uid "AB" gives key[31] = 'A', key[30] = 'B' and zeros elsewhere; identifiers longer
  // than 32 bytes are cut to their first 32.
  for (size_t i = 0; i < length; ++i) key[kAes256KeySize - 1 - i] = uint8_t(uid[i]);
}

void aes256_block_encrypt(const uint8_t key[kAes256KeySize], const uint8_t in[kAesBlockSize],
                          uint8_t out[kAesBlockSize]) {
  aes256_ctx context;
  aes256_set_encrypt_key(&context, key);
  aes256_encrypt(&context, kAesBlockSize, out, in);
  secure_wipe(&context, sizeof context);
}

void aes256_block_decrypt(const uint8_t key[kAes256KeySize], const uint8_t in[kAesBlockSize],
                          uint8_t out[kAesBlockSize]) {
  aes256_ctx context;
  aes256_set_decrypt_key(&context, key);
  aes256_decrypt(&context, kAesBlockSize, out, in);
  secure_wipe(&context, sizeof context);
}

void password_block_open(const uint8_t block[kPasswordBlockSize], const char* uid,
                         char password[kPasswordBlockSize]) {
  uint8_t key[kAes256KeySize];
  password_key_from_uid(uid, key);
  uint8_t plain[kPasswordBlockSize];
  // The copy keeps bytes 16 to 63 as received; only the first block is then deciphered over it.
  std::memcpy(plain, block, kPasswordBlockSize);
  aes256_block_decrypt(key, block, plain);
  // Forcing the last byte to 0 keeps the text terminated whatever the block held.
  plain[kPasswordBlockSize - 1] = 0;
  std::memcpy(password, plain, kPasswordBlockSize);
  secure_wipe(plain, sizeof plain);
  secure_wipe(key, sizeof key);
}

void password_block_seal(const char* password, const char* uid,
                         uint8_t block[kPasswordBlockSize]) {
  std::memset(block, 0, kPasswordBlockSize);
  // At most 63 bytes are copied, so byte 63 stays 0, as opening expects.
  std::memcpy(block, password, strnlen(password, kPasswordBlockSize - 1));
  uint8_t key[kAes256KeySize];
  password_key_from_uid(uid, key);
  aes256_block_encrypt(key, block, block);
  secure_wipe(key, sizeof key);
}

void secure_wipe(void* bytes, size_t size) { explicit_bzero(bytes, size); }

}  // namespace pinewell
