// The WS-Security UsernameToken with the password digest of the OASIS
// UsernameToken Profile 1.0, put into the SOAP header of a request:
//   Password = Base64(SHA-1(nonce[4] + Created + password)).
#pragma once
#include <cstdint>
#include <string>

#include "onvif/onvif_utc_time.h"

struct soap;

inline constexpr const char* kPasswordDigestType =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0"
    "#PasswordDigest";

// Adds a fresh token to the context's header (making the header when there
// is none). Null or empty user or password: logs why and adds nothing, so
// the request goes out unauthenticated. user and password are "ANSI" (GBK).
void onvif_set_username_token(soap* context, const OnvifUtcTime* time, const char* user,
                              const char* password);
// The same for the device search, which logs nothing.
void onvif_set_username_token_quiet(soap* context, const OnvifUtcTime* time, const char* user,
                                    const char* password);

// The digest text for a nonce, Created text and password (bytes as sent);
// "" when SHA-1 fails.
std::string onvif_password_digest(const uint8_t nonce[4], const std::string& created,
                                  const std::string& password);
