/*
 * Keeps refusal lines from filling the log. refused() first writes any summary that is due, then
 * under the lock either names the refusal at once or counts it, both per source and for the next
 * summary. A refusal is named only when its source had no named line within kSourceLineEveryMs,
 * the source map has room or already holds it, and the named-lines bucket gives a token.
 * connection_lines() spends a second bucket and counts the connections it turns down. flush()
 * writes one summary line once a second has passed since the first counted event, then zeroes the
 * counts. refused() calls flush() before it locks because flush() takes the same non-recursive
 * mutex.
 */
#include "libpinewell/refusal_log.h"

#include <algorithm>

#include "libpinewell/server_log.h"

namespace pinewell {
namespace {

// In a minute of flood, at most 40 named lines, 60 summaries and the four
// lines each of 16 connections: under 200 with the program's others.
constexpr double kNamedLinesBurst = 10;
constexpr double kNamedLinesPerSecond = 0.5;
constexpr uint32_t kSummaryEveryMs = 1000;
constexpr double kConnectionsWithLinesBurst = 10;
constexpr double kConnectionsWithLinesPerSecond = 0.1;
// Sources remembered at most; quiet ones are forgotten first.
constexpr size_t kMaxSources = 4096;
constexpr size_t kMaxSummedSources = 65536;

}  // namespace

RefusalLog::Budget RefusalLog::named_lines_budget() {
  return Budget{TokenBucket(kNamedLinesBurst, kNamedLinesPerSecond)};
}

RefusalLog::Budget RefusalLog::connections_with_lines_budget() {
  return Budget{TokenBucket(kConnectionsWithLinesBurst, kConnectionsWithLinesPerSecond)};
}

// Prunes only once the map is full, and only sources whose last named line is older than
// kSourceLineEveryMs, which would be named afresh anyway. When every source is recent, nothing is
// removed and new sources go unrecorded (see the room test in refused).
void RefusalLog::forget_quiet_sources(uint32_t now) {
  if (sources_.size() < kMaxSources) return;
  std::erase_if(sources_, [&](const auto& entry) {
    return ms_since(entry.second.last_line, now) > kSourceLineEveryMs;
  });
}

void RefusalLog::refused(Kind kind, uint32_t source, const std::string& text, uint32_t now) {
  flush(now);
  std::lock_guard<std::mutex> guard(lock_);
  forget_quiet_sources(now);
  auto it = sources_.find(source);
  // Example: a source named at tick 5000 and refused again at 14000 is 9000 ms on, so it is only
  // counted; at 15001 it is named, with its count.
  bool named_lately = it != sources_.end() && ms_since(it->second.last_line, now) <= kSourceLineEveryMs;
  // The bucket is asked last, so a token is spent only when the line will surely be written.
  if (!named_lately && (sources_.size() < kMaxSources || it != sources_.end()) &&
      named_lines_.take(now)) {
    Source& s = sources_[source];
    if (s.counted > 0)
      server_log("%s (%d more refused from it since)\n", text.c_str(), s.counted);
    else
      server_log("%s\n", text.c_str());
    // Naming restarts the source's window and clears its count.
    s = Source{now, 0};
    return;
  }
  // A source outside the map is summed but gets no count of its own.
  if (it != sources_.end()) ++it->second.counted;
  count_for_summary(now);
  ++(kind == Kind::kConnection ? connections_ : logins_);
  // The set is capped, so past 65536 distinct sources the reported source count stops growing.
  if (summed_sources_.size() < kMaxSummedSources) summed_sources_.insert(source);
}

// The caller holds the lock.
void RefusalLog::count_for_summary(uint32_t now) {
  // The window starts at the first event counted after a flush. Example: the first count at 2000
  // and a flush at 2600 write nothing (600 < 1000); a flush at 3100 reports "the last 1100 ms".
  if (connections_ + logins_ + unwritten_connections_ == 0) summary_since_ = now;
}

bool RefusalLog::connection_lines(uint32_t now) {
  std::lock_guard<std::mutex> guard(lock_);
  // True lets the caller write this connection's lines; false counts it as accepted but unwritten.
  if (connections_with_lines_.take(now))
    return true;
  count_for_summary(now);
  ++unwritten_connections_;
  return false;
}

void RefusalLog::flush(uint32_t now) {
  std::lock_guard<std::mutex> guard(lock_);
  uint32_t span = ms_since(summary_since_, now);
  if (connections_ + logins_ + unwritten_connections_ == 0 || span < kSummaryEveryMs) return;
  // Connections refused and connections served without their lines are
  // told apart: the latter were let in.
  if (connections_ + logins_ > 0 && unwritten_connections_ > 0)
    server_log("refused in the last %u ms: %d connections and %d logins from %zu sources; "
               "accepted in the last %u ms and not written about: %d connections\n",
               span, connections_, logins_, summed_sources_.size(), span, unwritten_connections_);
  else if (unwritten_connections_ > 0)
    server_log("accepted in the last %u ms and not written about: %d connections\n", span,
               unwritten_connections_);
  else
    server_log("refused in the last %u ms: %d connections and %d logins from %zu sources\n", span,
               connections_, logins_, summed_sources_.size());
  connections_ = 0;
  logins_ = 0;
  unwritten_connections_ = 0;
  summed_sources_.clear();
}

void RefusalLog::reset() {
  std::lock_guard<std::mutex> guard(lock_);
  sources_.clear();
  named_lines_ = named_lines_budget();
  connections_with_lines_ = connections_with_lines_budget();
  connections_ = 0;
  logins_ = 0;
  unwritten_connections_ = 0;
  summed_sources_.clear();
}

RefusalLog& refusal_log() {
  static RefusalLog log;
  return log;
}

}  // namespace pinewell
