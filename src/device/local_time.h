#pragma once
// The PC's local date and time, for folder names and device tags.
namespace roamsync {

struct LocalTime {
  int year, month, day, hour, minute, second;  // full year, month 1-12
};

LocalTime CurrentLocalTime();

}  // namespace roamsync
