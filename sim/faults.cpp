/*
 * Turns fault rules written as NAME or NAME:ARG:... text into FaultRule values, then applies them
 * to the simulated receiver through FaultPlan. IgnoreRequest counts requests and NextReply counts
 * replies, each per request id and in separate tallies, so N in a rule means the N-th occurrence
 * of that id since the plan was made. NextReply folds every matching rule into one ReplyFate.
 * Other kinds are only looked up by Has or UnplugAfter.
 */
#include "faults.h"

#include <charconv>
#include <cstdlib>
#include <sstream>

#include "link/command_set.h"
#include "receiver.h"

namespace roamsync::sim {

namespace {
// getline drops a final empty field, so a trailing ':' adds it back. "a::b" gives a, "", b, and
// empty text gives no parts.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
  if (!text.empty() && text.back() == ':') parts.emplace_back();
  return parts;
}

// The whole text must be decimal digits. A sign or a value above 32 bits makes from_chars fail,
// and text like "12x" leaves ptr short.
std::optional<std::uint32_t> Number(const std::string& text) {
  std::uint32_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// A 32-bit address in hexadecimal (0x...) or decimal.
std::optional<std::uint32_t> Address(const std::string& text) {
  // from_chars takes no "0x" prefix itself, so it is skipped here. "0x" alone leaves first == last
  // and is refused, as is 0x100000000.
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  unsigned long long address = 0;
  const auto [ptr, ec] = std::from_chars(first, last, address, hex ? 16 : 10);
  if (first == last || ec != std::errc{} || ptr != last || address > 0xFFFFFFFFULL) return std::nullopt;
  return static_cast<std::uint32_t>(address);
}

// A name from the command set comes first, then only hexadecimal up to 0xFF. A bare decimal such
// as "32" is not an identifier.
std::optional<std::uint8_t> Identifier(const std::string& text) {
  if (const auto named = IdentifierNamed(text)) return named;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    unsigned value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data() + 2, end, value, 16);
    if (ec == std::errc{} && ptr == end && value <= 0xFF) return static_cast<std::uint8_t>(value);
  }
  return std::nullopt;
}

// "*" becomes 0, meaning every occurrence, so a written 0 is refused to keep that meaning
// unambiguous.
std::optional<std::uint32_t> Nth(const std::string& text) {
  if (text == "*") return 0;
  const auto n = Number(text);
  if (!n || *n == 0) return std::nullopt;
  return n;
}
}  // namespace

std::optional<FaultRule> ParseFaultRule(const std::string& text, std::string* error) {
  using Kind = FaultRule::Kind;
  auto parts = Split(text);
  auto fail = [&](const char* why) -> std::optional<FaultRule> {
    if (error) *error = "bad fault rule \"" + text + "\": " + why;
    return std::nullopt;
  };
  if (parts.empty()) return fail("empty");
  const std::string& name = parts[0];
  FaultRule rule{};

  if (name == "no-model-probe" || name == "update-mode") {
    if (parts.size() != 1) return fail("takes no arguments");
    rule.kind = name == "update-mode" ? Kind::kUpdateMode : Kind::kNoModelProbe;
    return rule;
  }
  const bool noise = name == "noise" || name == "noise-a0";
  // noise:0x20:3:8 sets id 0x20 and nth 3, then erasing two parts leaves noise:8 for the shared
  // branch below. A two-part noise keeps no id and nth 0, so it hits every reply.
  if (noise && parts.size() == 4) {
    // The targeted form: noise:ID:N:K.
    rule.id = Identifier(parts[1]);
    if (!rule.id) return fail("unknown identifier");
    const auto nth = Nth(parts[2]);
    if (!nth) return fail("N is a number from 1, or *");
    rule.nth = *nth;
    parts.erase(parts.begin() + 1, parts.begin() + 3);
  }
  if (noise || name == "unplug-after" || name == "claim-track-points") {
    const auto amount = parts.size() == 2 ? Number(parts[1]) : std::nullopt;
    if (!amount) return fail("needs one number");
    if (name == "noise-a0" && *amount < 4) return fail("a false frame start needs at least 4 bytes");
    rule.kind = name == "noise"      ? Kind::kNoise
                : name == "noise-a0" ? Kind::kFalseStart
                : name == "unplug-after" ? Kind::kUnplugAfter
                                         : Kind::kClaimTrackPoints;
    rule.amount = *amount;
    return rule;
  }
  if (name == "fail-erase" || name == "fail-write") {
    // The N-th erase (or write step) is never answered, as a receiver whose flash gave up.
    const auto nth = parts.size() == 2 ? Nth(parts[1]) : std::nullopt;
    if (!nth) return fail("form is NAME:N, N a number from 1 or *");
    rule.kind = Kind::kDrop;
    // Erase and write failures are drop rules bound to those two request ids.
    rule.id = name == "fail-erase" ? MID_ERASE_MEMORY : MID_WRITE_MEMORY;
    rule.nth = *nth;
    return rule;
  }
  if (name == "corrupt-after-write" || name == "track-address") {
    const auto address = parts.size() == 2 ? Address(parts[1]) : std::nullopt;
    if (!address) return fail("needs an address");
    rule.kind = name == "track-address" ? Kind::kTrackAddress : Kind::kCorruptAfterWrite;
    rule.amount = *address;
    return rule;
  }
  if (name == "drop-share") {
    char* end = nullptr;
    const double share = parts.size() == 2 ? std::strtod(parts[1].c_str(), &end) : -1.0;
    // The size test comes first because end stays null when there is no second part.
    if (parts.size() != 2 || end == parts[1].c_str() || *end != '\0' || share < 0.0 || share > 1.0) {
      return fail("needs a share between 0 and 1");
    }
    rule.kind = Kind::kDropShare;
    rule.share = share;
    return rule;
  }
  // delay:MS delays every reply. Four parts fall through to the targeted form delay:ID:N:MS below.
  if (name == "delay" && parts.size() == 2) {
    const auto ms = Number(parts[1]);
    if (!ms) return fail("needs milliseconds");
    rule.kind = Kind::kDelay;
    rule.amount = *ms;
    return rule;
  }
  if (name == "ignore") {
    if (parts.size() != 3) return fail("form is ignore:ID:N or ignore:ID:N-M");
    rule.id = Identifier(parts[1]);
    if (!rule.id) return fail("unknown identifier");
    // "3-5" gives nth 3 and last 5. "4" gives last 4 as well. "*" gives 0 for both, which
    // IgnoreRequest reads as every request.
    const std::size_t dash = parts[2].find('-');
    const auto nth = Nth(parts[2].substr(0, dash));
    const auto last = dash == std::string::npos ? nth : Nth(parts[2].substr(dash + 1));
    if (!nth || !last || (*nth != 0 && *last < *nth)) return fail("N is a number from 1, or *; M is at least N");
    rule.kind = Kind::kIgnoreRequest;
    rule.nth = *nth;
    rule.last = *last;
    return rule;
  }
  const bool delay = name == "delay";
  if (name == "drop" || name == "bad-checksum" || name == "bad-end" || name == "short" || name == "stale" || delay) {
    if (parts.size() != (delay ? 4u : 3u)) return fail(delay ? "form is delay:ID:N:MS" : "form is NAME:ID:N");
    rule.id = Identifier(parts[1]);
    if (!rule.id) return fail("unknown identifier");
    const auto nth = Nth(parts[2]);
    if (!nth) return fail("N is a number from 1, or *");
    rule.nth = *nth;
    if (delay) {
      const auto ms = Number(parts[3]);
      if (!ms) return fail("needs milliseconds");
      rule.amount = *ms;
    }
    rule.kind = delay                   ? Kind::kDelay
                : name == "drop"         ? Kind::kDrop
                : name == "short"        ? Kind::kShort
                : name == "stale"        ? Kind::kStale
                : name == "bad-checksum" ? Kind::kBadChecksum
                                         : Kind::kBadEnd;
    return rule;
  }
  return fail("unknown fault");
}

FaultPlan::FaultPlan(std::vector<FaultRule> rules, std::uint64_t seed) : rules_(std::move(rules)), random_(seed ^ 0xFA017ULL) {}

bool FaultPlan::Has(FaultRule::Kind kind) const {
  for (const auto& rule : rules_) {
    if (rule.kind == kind) return true;
  }
  return false;
}

// With several unplug rules, the first one listed wins.
std::optional<std::uint32_t> FaultPlan::UnplugAfter() const {
  for (const auto& rule : rules_) {
    if (rule.kind == FaultRule::Kind::kUnplugAfter) return rule.amount;
  }
  return std::nullopt;
}

bool FaultPlan::IgnoreRequest(std::uint8_t request_id) {
  // The count rises on every call, matched or not. Ignore rules always carry an id from parsing,
  // so the dereference below relies on that.
  const std::uint32_t n = ++requests_[request_id];
  for (const auto& rule : rules_) {
    if (rule.kind != FaultRule::Kind::kIgnoreRequest || *rule.id != request_id) continue;
    if (rule.nth == 0 || (n >= rule.nth && n <= rule.last)) return true;
  }
  return false;
}

ReplyFate FaultPlan::NextReply(std::uint8_t request_id) {
  using Kind = FaultRule::Kind;
  const std::uint32_t n = ++replies_[request_id];
  ReplyFate fate;
  for (const auto& rule : rules_) {
    // A rule with no id matches every request id, and nth 0 matches every count. So delay:50
    // together with delay:0x20:*:100 adds up to 150 ms on each 0x20 reply.
    const bool applies = (!rule.id || *rule.id == request_id) && (rule.nth == 0 || rule.nth == n);
    if (!applies) continue;
    switch (rule.kind) {
      case Kind::kDrop: fate.drop = true; break;
      // Once an earlier rule has dropped this reply, the short-circuit skips the draw. The
      // sequence of random draws therefore depends on the rules listed before.
      case Kind::kDropShare: fate.drop = fate.drop || random_.Unit() < rule.share; break;
      case Kind::kDelay: fate.delay_ms += rule.amount; break;
      case Kind::kBadChecksum: fate.bad_checksum = true; break;
      case Kind::kBadEnd: fate.bad_end = true; break;
      case Kind::kShort: fate.cut_short = true; break;
      case Kind::kStale: fate.stale = true; break;
      case Kind::kNoise: fate.noise_bytes += rule.amount; break;
      case Kind::kFalseStart:
        fate.noise_bytes += rule.amount;
        fate.false_start = true;
        break;
      // The remaining kinds, such as kUnplugAfter, kIgnoreRequest or kTrackAddress, match here too
      // when they carry no id, but they leave the fate unchanged.
      default: break;
    }
  }
  return fate;
}

}  // namespace roamsync::sim
