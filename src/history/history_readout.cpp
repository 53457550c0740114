/*
 * Builds the memory requests that read a station's ring of 10-byte history records between two
 * ring positions, in chunks. It also decodes a record's time, counted in seconds from 1 January
 * 2000, into a calendar date. SelectedHistoryRecord picks the record that the query names from the
 * station's loaded image. UpdateHistoryDateWords writes that record's date and time into the
 * query's DateWords.
 */
#include "history/history_readout.h"

#include <algorithm>


namespace qz {

namespace {

// Splits the inclusive byte range start..end into requests of at most kHistoryChunk bytes each.
// The high 16 bits give the bank, the low 16 bits give the item, and the length goes in a single
// byte of Data. A range of 2.5 chunks gives three requests, the last one half a chunk.
void AddPass(std::vector<Request>& out, int station, std::uint32_t start, std::uint32_t end) {
  for (std::uint32_t d = start; d <= end;) {
    const std::uint32_t chunk = std::min<std::uint32_t>(end - d + 1, kHistoryChunk);
    Request r;
    r.Station = static_cast<std::uint8_t>(station);
    r.Kind = static_cast<RequestKind>(d >> 16);  // 240..247: the bank of the address
    r.Item = static_cast<std::uint16_t>(d & 0xFFFF);
    r.Data = std::string(1, static_cast<char>(chunk));
    out.push_back(std::move(r));
    d += chunk;
  }
}

// Gregorian: every fourth year, but not the hundredth unless the 400th.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kMonthDays[month - 1];
}

}  // namespace

std::vector<Request> HistoryReadoutRequests(int station, std::int32_t userPos, std::int32_t top) {
  std::vector<Request> out;
  // Positions outside the ring are no record indices.
  const auto limit = static_cast<std::int32_t>(kHistoryRecordCount);
  // Positions run from 0 to kHistoryRecordCount inclusive. Anything else gives no requests.
  if (userPos < 0 || top < 0 || userPos > limit || top > limit) return out;
  const std::uint32_t u = static_cast<std::uint32_t>(userPos);
  const std::uint32_t t = static_cast<std::uint32_t>(top);
  const std::uint32_t lastByte = kHistoryMemoryBase + kHistoryImageSize - 1;
  // Each record takes 10 bytes, so record u starts at base + 10u.
  const std::uint32_t start = kHistoryMemoryBase + 10 * u;
  // With u > t the ring has wrapped: the read runs from u to the end of memory, then from the
  // start up to record t - 1. With u = 3 and t = 5 one pass reads base + 30 to base + 49. With u
  // == t nothing is read.
  if (u > t) {
    AddPass(out, station, start, lastByte);
    if (t != 0) AddPass(out, station, kHistoryMemoryBase, kHistoryMemoryBase + 10 * t - 1);
  } else if (u < t) {
    AddPass(out, station, start, kHistoryMemoryBase + 10 * t - 1);
  }
  return out;
}

HistoryDate DecodeHistoryTime(std::uint32_t seconds) {
  HistoryDate date;
  // For 90061 seconds: 1 day, hour 1, minute 1, second 1, which is 2 January 2000, 01:01:01.
  date.Hour = static_cast<std::uint16_t>((seconds % 86400) / 3600);
  date.Minute = static_cast<std::uint16_t>((seconds % 3600) / 60);
  date.Second = static_cast<std::uint16_t>(seconds % 60);
  // Whole years, then whole months, then the days left: the same date as
  // counting day by day from 1 January 2000.
  std::uint32_t days = seconds / 86400;
  int year = 2000, month = 1;
  // 2000 is a leap year, so the first length taken off is 366.
  for (std::uint32_t length = IsLeapYear(year) ? 366 : 365; days >= length; length = IsLeapYear(year) ? 366 : 365) {
    days -= length;
    ++year;
  }
  for (auto length = static_cast<std::uint32_t>(DaysInMonth(year, month)); days >= length;
       length = static_cast<std::uint32_t>(DaysInMonth(year, month))) {
    days -= length;
    ++month;
  }
  // The days left count from zero within the month, so 0 is day 1.
  date.Day = static_cast<std::uint16_t>(days + 1);
  date.Month = static_cast<std::uint16_t>(month);
  date.Year = static_cast<std::uint16_t>(year);
  return date;
}

std::optional<HistoryRecord> SelectedHistoryRecord(const HistoryStore& history, int stationCount) {
  const HistoryQuery& q = history.Query;
  // HistoryRecordIndex must lie inside the ring, and the station must lie between 1 and
  // stationCount.
  if (q.HistoryRecordIndex >= kHistoryRecordCount) return std::nullopt;
  if (q.HistoryStation < 1 || q.HistoryStation > stationCount) return std::nullopt;
  const HistoryImage* image = history.Image(q.HistoryStation);
  // No record is given while a read-out is busy or the station has no image yet.
  if (!image || q.HistoryBusy) return std::nullopt;
  return ReadHistoryRecord(*image, q.HistoryRecordIndex);
}

bool UpdateHistoryDateWords(HistoryStore& history, int stationCount) {
  const auto record = SelectedHistoryRecord(history, stationCount);
  if (!record) return false;
  const HistoryDate d = DecodeHistoryTime(record->Seconds);
  // The words go in the order day, month, year, hour, minute, second.
  history.Query.DateWords = {d.Day, d.Month, d.Year, d.Hour, d.Minute, d.Second};
  return true;
}

}  // namespace qz
