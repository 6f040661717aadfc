// The UTC time record of one ONVIF operation: taken once, it stamps every
// username token of that operation.
#pragma once
#include <cstdint>
#include <string>

struct OnvifUtcTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Now, from the platform clock (so the test clock applies).
OnvifUtcTime onvif_utc_now();
OnvifUtcTime onvif_utc_at(int64_t epoch_ms);
// The instant a record names, in milliseconds since 1970-01-01 UTC.
int64_t onvif_epoch_ms(const OnvifUtcTime& time);

// "%d-%02d-%02dT%02d:%02d:%02dZ", the token's Created text.
std::string onvif_created_text(const OnvifUtcTime& time);
