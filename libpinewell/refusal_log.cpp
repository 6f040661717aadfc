#include "libpinewell/refusal_log.h"

#include <algorithm>

#include "libpinewell/server_log.h"

namespace pinewell {
namespace {

constexpr double kNamedLinesBurst = 10;
constexpr double kNamedLinesPerSecond = 1;
constexpr uint32_t kSummaryEveryMs = 1000;
// Sources remembered at most; quiet ones are forgotten first.
constexpr size_t kMaxSources = 4096;
constexpr size_t kMaxSummedSources = 65536;

}  // namespace

bool RefusalLog::may_name(uint32_t now) {
  if (!started_) {
    started_ = true;
    line_tokens_ = kNamedLinesBurst;
    tokens_at_ = now;
  }
  line_tokens_ = std::min(kNamedLinesBurst,
                          line_tokens_ + double(now - tokens_at_) / 1000.0 * kNamedLinesPerSecond);
  tokens_at_ = now;
  if (line_tokens_ < 1) return false;
  line_tokens_ -= 1;
  return true;
}

void RefusalLog::forget_quiet_sources(uint32_t now) {
  if (sources_.size() < kMaxSources) return;
  std::erase_if(sources_, [&](const auto& entry) {
    return now - entry.second.last_line > kSourceLineEveryMs;
  });
}

void RefusalLog::refused(Kind kind, uint32_t source, const std::string& text, uint32_t now) {
  flush(now);
  std::lock_guard<std::mutex> guard(lock_);
  forget_quiet_sources(now);
  auto it = sources_.find(source);
  bool named_lately = it != sources_.end() && now - it->second.last_line <= kSourceLineEveryMs;
  if (!named_lately && (sources_.size() < kMaxSources || it != sources_.end()) && may_name(now)) {
    Source& s = sources_[source];
    if (s.counted > 0)
      server_log("%s (%d more refused from it since)\n", text.c_str(), s.counted);
    else
      server_log("%s\n", text.c_str());
    s = Source{now, 0};
    return;
  }
  if (it != sources_.end()) ++it->second.counted;
  if (connections_ + logins_ == 0) summary_since_ = now;
  ++(kind == Kind::kConnection ? connections_ : logins_);
  if (summed_sources_.size() < kMaxSummedSources) summed_sources_.insert(source);
  last_summed_ = now;
  summed_once_ = true;
}

void RefusalLog::flush(uint32_t now) {
  std::lock_guard<std::mutex> guard(lock_);
  if (connections_ + logins_ == 0 || now - summary_since_ < kSummaryEveryMs) return;
  server_log("refused in the last %u ms: %d connections and %d logins from %zu sources\n",
             now - summary_since_, connections_, logins_, summed_sources_.size());
  connections_ = 0;
  logins_ = 0;
  summed_sources_.clear();
}

bool RefusalLog::summing(uint32_t now) const {
  std::lock_guard<std::mutex> guard(lock_);
  return summed_once_ && now - last_summed_ <= kSourceLineEveryMs;
}

void RefusalLog::reset() {
  std::lock_guard<std::mutex> guard(lock_);
  sources_.clear();
  started_ = false;
  connections_ = 0;
  logins_ = 0;
  summed_sources_.clear();
  summed_once_ = false;
}

RefusalLog& refusal_log() {
  static RefusalLog log;
  return log;
}

}  // namespace pinewell
