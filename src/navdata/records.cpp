/*
 * Reads fields out of the receiver's 32-byte records at fixed offsets and walks the record
 * sequences that make up waypoint, track and route downloads. Record is a non-owning view over
 * bytes the caller keeps alive. The free functions step through a byte span in kRecordSize strides
 * and never read a partial record at its end. A route is a header record followed by up to nine
 * point lists, and WalkRoute, RouteStarts and IsWholeRoute find where it ends from the header's
 * type and the lists' mark byte.
 */
#include "navdata/records.h"

#include <algorithm>

#include "link/frame.h"

namespace roamsync {

std::uint16_t Record::type() const { return LoadU16(p_); }
std::uint16_t Record::number() const { return LoadU16(p_ + 2); }
std::int32_t Record::latitude() const { return static_cast<std::int32_t>(LoadU32(p_ + 12)); }
std::int32_t Record::longitude() const { return static_cast<std::int32_t>(LoadU32(p_ + 16)); }
std::int16_t Record::altitude_feet() const { return static_cast<std::int16_t>(LoadU16(p_ + 20)); }

std::string Record::name(std::size_t size) const {
  const std::uint8_t* first = p_ + 4;
  // The name stops at the first zero byte or after size bytes, whichever comes first, so an
  // unterminated field gives exactly size characters.
  return std::string(first, std::find(first, first + size, 0));
}

RecordDateTime Record::date_time() const {
  const std::uint8_t* t = p_ + 22;
  // The year byte is an offset from 2000, so a byte of 24 gives 2024; the other five bytes are
  // returned unchecked.
  return {t[0] + 2000, t[1], t[2], t[3], t[4], t[5]};
}

const std::uint8_t* FindWaypointByNumber(std::span<const std::uint8_t> waypoints, std::uint16_t number) {
  for (std::size_t at = 0; at + kRecordSize <= waypoints.size(); at += kRecordSize) {
    if (Record(waypoints.data() + at).number() == number) return waypoints.data() + at;
  }
  return nullptr;
}

std::vector<std::uint16_t> WalkRoute(std::span<const std::uint8_t> records) {
  std::vector<std::uint16_t> points;
  if (records.size() < kRecordSize || Record(records.data()).mark() == kRouteWithoutLists) return points;
  // Counts the records after the header: 96 bytes allow at most 2 point lists, so a short buffer
  // limits the walk instead of being read past.
  const std::size_t available = records.size() / kRecordSize - 1;
  std::size_t lists = 0;
  while (lists < kMaxPointLists && lists < available) {
    // The list marked last is counted and then the walk stops; if no list carries that mark, up to
    // nine are read.
    const bool last = Record(records.data() + (lists + 1) * kRecordSize).mark() == kLastPointList;
    ++lists;
    if (last) break;
  }
  for (std::size_t l = 0; l < lists; ++l) {
    const std::uint8_t* list = records.data() + (l + 1) * kRecordSize;
    for (std::size_t e = 0; e < kEntriesPerPointList; ++e) {
      const std::uint16_t entry = LoadU16(list + 2 + 2 * e);
      if (entry == kNoWaypoint) break;  // ends this list only; the next list goes on
      points.push_back(entry);
    }
  }
  return points;
}

bool IsPossibleDate(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= (month == 2 && leap ? 29 : kDays[month - 1]);
}

bool TrackStartsWithPossibleDate(std::span<const std::uint8_t> records) {
  if (records.size() < kRecordSize) return false;
  RecordDateTime first = Record(records.data()).date_time();
  // A month byte of 13 with a day byte of 5 becomes month 5, day 13; when both bytes are above 12
  // the date still fails below.
  if (first.month > 12) std::swap(first.month, first.day);
  return IsPossibleDate(first.year, first.month, first.day) && first.hour < 24 && first.minute < 60;
}

std::vector<std::size_t> RouteStarts(std::span<const std::uint8_t> buffer, int routes) {
  std::vector<std::size_t> starts;
  std::size_t at = 0;
  for (int r = 0; r < routes && at + kRecordSize <= buffer.size(); ++r) {
    starts.push_back(at);
    // step counts records from this route's header; a header inside the ten-record window ends the
    // route, so a header at 0 followed by two lists and a header at 96 gives the next start at 96.
    std::size_t step = 1;
    while (step < kRecordsPerRoute && at + (step + 1) * kRecordSize <= buffer.size() &&
           Record(buffer.data() + at + step * kRecordSize).type() != kRouteHeaderType) {
      ++step;
    }
    at += step * kRecordSize;
  }
  return starts;
}

bool IsWholeRoute(std::span<const std::uint8_t> reply) {
  if (reply.empty() || reply.size() % kRecordSize != 0 || reply.size() > kRecordsPerRoute * kRecordSize) return false;
  const Record header(reply.data());
  if (header.type() != kRouteHeaderType) return false;
  const std::size_t records = reply.size() / kRecordSize;
  if (header.mark() == kRouteWithoutLists) return true;
  for (std::size_t i = 1; i < records; ++i) {
    // The first list marked last must be the final record of the reply; any record after it makes
    // the reply fail.
    if (Record(reply.data() + i * kRecordSize).mark() == kLastPointList) return i + 1 == records;
  }
  return records == kMaxPointLists + 1;  // nine lists and none marked last
}

}  // namespace roamsync
