/*
 * Builds a WS-Security UsernameToken with a SHA-1 password digest and attaches it to a gSOAP
 * context's header. Both public setters call add_username_token, and their quiet flag only
 * switches its printf lines on or off. add_username_token checks the credentials and converts them
 * from GBK to UTF-8. It then draws a 4-byte nonce and hashes the nonce, the Created text and the
 * password through onvif_password_digest. Every element and string is allocated in the context, so
 * the token lives as long as the context's memory. soap_header has to run before the Security
 * element is hung on the header, since it creates the header when there is none.
 */
#include "onvif/username_token.h"

#include <cstdio>
#include <cstring>
#include <random>

#include "onvif/base64.h"
#include "onvif/onvif_soap.h"
#include "onvif/sha1.h"
#include "platform/base/text_codec.h"

namespace {

// A SHA-1 digest of 20 bytes becomes 28 Base64 characters and the 4-byte nonce becomes 8, so both
// fit with room for the terminating zero; a longer user name is cut to 63 bytes by context_text.
constexpr size_t kFieldRoom = 64;       // every text field of the token
// kPasswordDigestType is 97 characters, too long for kFieldRoom's 63 but within the 127 this
// allows.
constexpr size_t kTypeRoom = 128;       // the Password's Type attribute

// A nonce that cannot be guessed or repeats after a restart, unlike the C
// library's unseeded generator.
void make_nonce(uint8_t nonce[4]) {
  // Being thread_local, each thread draws from its own device without any locking.
  static thread_local std::random_device device;
  const uint32_t value = device();
  // For example, a value of 0x11223344 gives the nonce bytes 0x44, 0x33, 0x22, 0x11.
  for (int i = 0; i < 4; ++i) nonce[i] = uint8_t(value >> (8 * i));  // little-endian
}

// A zero-filled buffer of `room` bytes in the context holding `text`, cut to
// room - 1 bytes.
char* context_text(soap* context, const std::string& text, size_t room) {
  auto* buffer = static_cast<char*>(soap_malloc(context, room));
  if (!buffer) return nullptr;
  // Zeroing the whole buffer and copying at most room - 1 bytes keeps the last byte zero, so the
  // result is always terminated; for example, 70 bytes of text with room 64 keep their first 63.
  std::memset(buffer, 0, room);
  std::memcpy(buffer, text.data(), std::min(text.size(), room - 1));
  return buffer;
}

// Returns false for a null or an empty user or password, and quiet suppresses the explanation.
bool usable_credentials(const char* user, const char* password, bool quiet) {
  if (!user || !password) {
    if (!quiet) std::printf("username or password is NULL!\n");
    return false;
  }
  if (!*user || !*password) {
    if (!quiet) std::printf("username or password is empty!\n");
    return false;
  }
  return true;
}

void add_username_token(soap* context, const OnvifUtcTime* time, const char* user,
                        const char* password, bool quiet) {
  // Any of these failures returns before anything is allocated, so the context's header is left as
  // it was.
  if (!context || !time || !usable_credentials(user, password, quiet)) return;

  // Cameras compare against the UTF-8 bytes of their own account.
  const std::string user_utf8 = platform::gbk_to_utf8(user);
  const std::string password_utf8 = platform::gbk_to_utf8(password);

  uint8_t nonce[4];
  make_nonce(nonce);
  char nonce_text[base64_encoded_size(sizeof nonce)];
  base64_encode(nonce, nonce_text, sizeof nonce);
  const std::string created = onvif_created_text(*time);
  // The digest hashes the raw nonce bytes, not their Base64 text, and it uses the same Created
  // text that is sent, so the device can recompute it from the fields it receives.
  const std::string digest = onvif_password_digest(nonce, created, password_utf8);
  if (!quiet) std::printf("password digest made\n");

  _wsse__Security* security = soap_new__wsse__Security(context);
  _wsse__UsernameToken* token = soap_new__wsse__UsernameToken(context);
  _wsse__Password* password_element = soap_new__wsse__Password(context);
  wsse__EncodedString* nonce_element = soap_new_wsse__EncodedString(context);
  // When an allocation fails nothing is attached; whatever was already allocated stays in the
  // context until the context's memory is released.
  if (!security || !token || !password_element || !nonce_element) return;

  password_element->Type = context_text(context, kPasswordDigestType, kTypeRoom);
  password_element->__item = context_text(context, digest, kFieldRoom);
  nonce_element->__item = context_text(context, nonce_text, kFieldRoom);
  token->Username = context_text(context, user_utf8, kFieldRoom);
  token->Password = password_element;
  token->Nonce = nonce_element;
  token->wsu__Created = context_text(context, created, kFieldRoom);
  security->UsernameToken = token;

  // soap_header creates the header only when it is missing, and the check covers the case where it
  // could not.
  soap_header(context);
  if (context->header) context->header->wsse__Security = security;
}

}  // namespace

void onvif_set_username_token(soap* context, const OnvifUtcTime* time, const char* user,
                              const char* password) {
  add_username_token(context, time, user, password, false);
}

void onvif_set_username_token_quiet(soap* context, const OnvifUtcTime* time, const char* user,
                                    const char* password) {
  add_username_token(context, time, user, password, true);
}

// Feeds nonce, Created and password into SHA-1 in that order; if any step reports failure the
// result is the empty string.
std::string onvif_password_digest(const uint8_t nonce[4], const std::string& created,
                                  const std::string& password) {
  Sha1Context sha;
  uint8_t digest[kSha1DigestSize];
  if (sha1_reset(&sha) != kSha1Success || sha1_input(&sha, nonce, 4) != kSha1Success ||
      sha1_input(&sha, reinterpret_cast<const uint8_t*>(created.data()), created.size()) !=
          kSha1Success ||
      sha1_input(&sha, reinterpret_cast<const uint8_t*>(password.data()), password.size()) !=
          kSha1Success ||
      sha1_result(&sha, digest) != kSha1Success) {
    return "";
  }
  char text[base64_encoded_size(kSha1DigestSize)];
  base64_encode(digest, text, sizeof digest);
  return text;
}
