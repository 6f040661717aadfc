// SHA-1, Base64, the UTC stamp and the WS-Security username token.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "onvif/base64.h"
#include "onvif/onvif_context.h"
#include "onvif/onvif_soap.h"
#include "onvif/onvif_utc_time.h"
#include "onvif/sha1.h"
#include "onvif/username_token.h"

namespace {

// Writes each byte as two lowercase hex digits, high nibble first; for example the byte 0xA9 picks
// kDigits[10] then kDigits[9], giving "a9".
std::string hex(const uint8_t* bytes, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// Feeds the message to the hash in pieces of at most chunk bytes. An empty message makes no input
// call at all, so its digest comes from reset followed by result alone. Statuses are checked with
// EXPECT rather than ASSERT, so a failing step still lets the function return a hex string.
std::string sha1_hex(const std::string& message, size_t chunk) {
  Sha1Context context;
  EXPECT_EQ(sha1_reset(&context), kSha1Success);
  for (size_t at = 0; at < message.size(); at += chunk) {
    // The last piece is the remainder: a 10-byte message in chunks of 7 is fed as 7 bytes, then 3.
    const size_t length = std::min(chunk, message.size() - at);
    EXPECT_EQ(sha1_input(&context, reinterpret_cast<const uint8_t*>(message.data()) + at, length),
              kSha1Success);
  }
  uint8_t digest[kSha1DigestSize];
  EXPECT_EQ(sha1_result(&context, digest), kSha1Success);
  return hex(digest, sizeof digest);
}

std::string encode(const std::string& bytes) {
  // The buffer is empty-initialised so that an empty input still reads back as "", and it must
  // hold the whole encoding plus terminator; the longest input here, "foobar", needs 8 characters.
  char text[64] = "";
  const size_t length =
      base64_encode(reinterpret_cast<const uint8_t*>(bytes.data()), text, bytes.size());
  // The returned count must equal the terminated text's length, so the encoder writes the
  // terminator itself.
  EXPECT_EQ(length, std::strlen(text));
  return text;
}

TEST(Sha1, KnownDigestsWholeAndInPieces) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      // 55, 56 and 64 bytes: the length just fits, just does not, a whole block.
      {std::string(55, 'x'), "cef734ba81a024479e09eb5a75b6ddae62e6abf1"},
      {std::string(56, 'x'), "901305367c259952f4e7af8323f480d59f81335b"},
      {std::string(64, 'x'), "bb2fa3ee7afb9f54c6dfb5d021f14b1ffe40c163"},
  };
  for (const auto& c : cases) {
    // A chunk one longer than the message feeds it in a single call, including the empty message,
    // where the chunk is 1.
    const std::string whole = sha1_hex(c.message, c.message.size() + 1);
    EXPECT_EQ(whole, c.digest) << c.message.size() << " bytes";
    // Chunks of 1, 7, 63 and 64 bytes cross the 64-byte block boundaries at different points, and
    // each must give the same digest as the single call.
    for (size_t chunk : {1u, 7u, 63u, 64u}) {
      EXPECT_EQ(sha1_hex(c.message, chunk), whole) << c.message.size() << " bytes by " << chunk;
    }
  }
}

TEST(Sha1, StateRules) {
  uint8_t digest[kSha1DigestSize];
  uint8_t again[kSha1DigestSize];
  const uint8_t abc[] = {'a', 'b', 'c'};
  // Each entry point reports kSha1Null for a null context.
  EXPECT_EQ(sha1_reset(nullptr), kSha1Null);
  EXPECT_EQ(sha1_input(nullptr, abc, 3), kSha1Null);
  EXPECT_EQ(sha1_result(nullptr, digest), kSha1Null);

  Sha1Context context;
  sha1_reset(&context);
  // A null data pointer is refused only when length is nonzero.
  EXPECT_EQ(sha1_input(&context, nullptr, 3), kSha1Null);
  EXPECT_EQ(sha1_input(&context, nullptr, 0), kSha1Success) << "length 0 returns at once";
  sha1_input(&context, abc, 3);
  ASSERT_EQ(sha1_result(&context, digest), kSha1Success);
  // Once result has been taken, further input is refused, but result can still be read again.
  EXPECT_EQ(sha1_input(&context, abc, 3), kSha1StateError);
  ASSERT_EQ(sha1_result(&context, again), kSha1Success);
  EXPECT_EQ(hex(again, 20), hex(digest, 20)) << "a second result is the same digest";

  // A bit length that overflows 64 bits corrupts the context for good.
  sha1_reset(&context);
  // This sets the bit count 8 short of the 64-bit limit: one more byte adds 8 bits, carrying out
  // of length_low into a length_high that is already all ones.
  context.length_low = 0xFFFFFFF8u;
  context.length_high = 0xFFFFFFFFu;
  EXPECT_EQ(sha1_input(&context, abc, 1), kSha1InputTooLong);
  // The error sticks: a second input and the result report it too.
  EXPECT_EQ(sha1_input(&context, abc, 1), kSha1InputTooLong);
  EXPECT_EQ(sha1_result(&context, digest), kSha1InputTooLong);
}

TEST(Base64, Rfc4648Vectors) {
  EXPECT_EQ(encode(""), "");
  EXPECT_EQ(encode("f"), "Zg==");
  EXPECT_EQ(encode("fo"), "Zm8=");
  EXPECT_EQ(encode("foo"), "Zm9v");
  EXPECT_EQ(encode("foob"), "Zm9vYg==");
  EXPECT_EQ(encode("fooba"), "Zm9vYmE=");
  EXPECT_EQ(encode("foobar"), "Zm9vYmFy");
  // The bits 111110 111111 111110 111111 give indices 62, 63, 62 and 63, which are the two
  // characters beyond the letters and digits.
  EXPECT_EQ(encode(std::string("\xFB\xFF\xBF", 3)), "+/+/");
  char out[8] = "keep";
  // A null input gives 0 and leaves the output buffer untouched.
  EXPECT_EQ(base64_encode(nullptr, out, 3), 0u);
  EXPECT_STREQ(out, "keep") << "nothing written for a null argument";
}

TEST(UsernameToken, DigestKnownAnswers) {
  const uint8_t nonce[4] = {1, 2, 3, 4};
  // The digest is the Base64 text of a 20-byte SHA-1 result, which is always 28 characters with
  // one '=' of padding, as checked again in FieldsOfAToken.
  EXPECT_EQ(onvif_password_digest(nonce, "2024-01-02T03:04:05Z", "secret"),
            "H+famY6K307kqPgvGXIUun9TitY=");
  const uint8_t le12345[4] = {0x39, 0x30, 0x00, 0x00};
  // The buffer is sized at compile time and is read as a C string, so it must fit the 8 characters
  // of "OTAAAA==" and a terminator.
  char nonce_text[base64_encoded_size(4)];
  base64_encode(le12345, nonce_text, 4);
  EXPECT_STREQ(nonce_text, "OTAAAA==");
  EXPECT_EQ(onvif_password_digest(le12345, "2024-01-02T03:04:05Z", "secret"),
            "I8KXbDisQ574qralxfq3rXLT5N4=");
}

TEST(UtcTime, CalendarAndCreatedText) {
  const struct {
    int64_t epoch_ms;
    const char* created;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1704164645000, "2024-01-02T03:04:05Z"},
      {1709251199999, "2024-02-29T23:59:59Z"},
      {-1000, "1969-12-31T23:59:59Z"},
      {4107542400000, "2100-03-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    // Three cases test the conversion at its edges. 1709251199999 is the last millisecond of
    // February 29, so milliseconds are truncated. -1000 lands in the previous day. The 2100 case
    // holds only if 2100 has no February 29.
    EXPECT_EQ(onvif_created_text(onvif_utc_at(c.epoch_ms)), c.created) << c.epoch_ms;
  }
}

class TokenInContext : public ::testing::Test {
 protected:
  SoapContext context = onvif_new_context(1000);
  // This is the same millisecond as the second calendar case, so a token made with it must carry
  // "2024-01-02T03:04:05Z".
  OnvifUtcTime time = onvif_utc_at(1704164645000);

  _wsse__UsernameToken* token() {
    // Returns null, instead of dereferencing, while no header or Security element has been added.
    if (!context->header || !context->header->wsse__Security) return nullptr;
    return context->header->wsse__Security->UsernameToken;
  }
};

TEST_F(TokenInContext, FieldsOfAToken) {
  ::testing::internal::CaptureStdout();
  onvif_set_username_token(context.get(), &time, "admin", "hunter2");
  const std::string log = ::testing::internal::GetCapturedStdout();
  _wsse__UsernameToken* added = token();
  ASSERT_NE(added, nullptr);
  EXPECT_STREQ(added->Username, "admin");
  EXPECT_STREQ(added->wsu__Created, "2024-01-02T03:04:05Z");
  ASSERT_NE(added->Nonce, nullptr);
  const std::string nonce = added->Nonce->__item;
  // Eight characters ending in "==" is the Base64 form of exactly 4 bytes, like "OTAAAA==" above.
  EXPECT_EQ(nonce.size(), 8u);
  EXPECT_EQ(nonce.substr(6), "==");
  ASSERT_NE(added->Password, nullptr);
  EXPECT_STREQ(added->Password->Type, kPasswordDigestType);
  EXPECT_EQ(std::strlen(added->Password->__item), 28u);
  EXPECT_EQ(log.find("hunter2"), std::string::npos);
  EXPECT_EQ(log.find(added->Password->__item), std::string::npos) << "the digest is never logged";
}

TEST_F(TokenInContext, LongUserNameIsCutTo63Characters) {
  const std::string user(100, 'u');
  onvif_set_username_token_quiet(context.get(), &time, user.c_str(), "pw");
  ASSERT_NE(token(), nullptr);
  // Of the 100 characters passed in, only the first 63 are kept.
  EXPECT_EQ(std::string(token()->Username), std::string(63, 'u'));
}

TEST_F(TokenInContext, MissingCredentialsAddNothing) {
  const struct {
    const char* user;
    const char* password;
    const char* log;
  } cases[] = {
      {nullptr, "pw", "username or password is NULL!\n"},
      {"admin", nullptr, "username or password is NULL!\n"},
      {"", "pw", "username or password is empty!\n"},
      {"admin", "", "username or password is empty!\n"},
  };
  for (const auto& c : cases) {
    // Clearing the header before each case means the null checks below see only what this call
    // added.
    context->header = nullptr;
    ::testing::internal::CaptureStdout();
    onvif_set_username_token(context.get(), &time, c.user, c.password);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.log);
    EXPECT_EQ(context->header, nullptr);
    ::testing::internal::CaptureStdout();
    onvif_set_username_token_quiet(context.get(), &time, c.user, c.password);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "the search's twin logs nothing";
    EXPECT_EQ(context->header, nullptr);
  }
}

TEST_F(TokenInContext, NoncesDifferBetweenTokens) {
  onvif_set_username_token_quiet(context.get(), &time, "admin", "pw");
  const std::string first = token()->Nonce->__item;
  onvif_set_username_token_quiet(context.get(), &time, "admin", "pw");
  // Two calls with the same time, user and password must still produce different nonces, so the
  // nonce is not drawn from those inputs.
  EXPECT_NE(std::string(token()->Nonce->__item), first);
}

}  // namespace
