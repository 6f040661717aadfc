// RefusalLog: the lines about refused connections and logins, summed so
// that no flood can fill the log. A source's first refusal is named at
// once; later ones within kSourceLineEveryMs are counted, and named with
// their count in its next line. Named lines have a budget (a burst, then
// one every two seconds); what does not fit goes into one summary line a
// second, with counts, which also counts the connections let in whose
// lines were not written (connection_lines), apart from the refused.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "libpinewell/token_bucket.h"

namespace pinewell {

constexpr uint32_t kSourceLineEveryMs = 10000;

class RefusalLog {
 public:
  enum class Kind { kConnection, kLogin };

  // A refusal from `source` (network order), named by `text` (no newline).
  void refused(Kind kind, uint32_t source, const std::string& text, uint32_t now);
  // Writes the summary of the refusals counted, once a second.
  void flush(uint32_t now);
  // Whether a new connection's lines before its login are written: a few
  // connections' at once, then one's now and then; the others are counted
  // in the summary. A flood of connections that never log in would
  // otherwise write four lines each.
  bool connection_lines(uint32_t now);
  // Forgets everything (a new server).
  void reset();

 private:
  struct Source {
    uint32_t last_line = 0;  // tick of its last named line
    int counted = 0;         // refusals since, not named
  };
  using Budget = TickBudget;
  void count_for_summary(uint32_t now);
  void forget_quiet_sources(uint32_t now);

  mutable std::mutex lock_;
  std::unordered_map<uint32_t, Source> sources_;
  static Budget named_lines_budget();
  static Budget connections_with_lines_budget();
  Budget named_lines_ = named_lines_budget();
  Budget connections_with_lines_ = connections_with_lines_budget();
  // What the next summary line counts.
  int connections_ = 0;
  int logins_ = 0;
  int unwritten_connections_ = 0;  // accepted, not refused
  std::unordered_set<uint32_t> summed_sources_;
  uint32_t summary_since_ = 0;
};

// The command server's refusals.
RefusalLog& refusal_log();

}  // namespace pinewell
