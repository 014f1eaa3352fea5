// Units records: data for an external program, collected by a session and
// written as the units file that RUN hands the program.
//
// A record is the low bytes of three statement words, a 0, the number of
// its texts and each text behind its length byte. The file is a status
// byte (0 when written), the record count, then each record behind a byte
// of its length + 1. Counts and lengths are single bytes, so a file holds
// at most 255 records of at most 254 bytes each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vendrika {

enum : int32_t {
  kMsgUnitsLimit = 425,
  kMsgUnitsWrite = 426,
  kMsgQueueText = 429,
};

constexpr size_t kMaxUnitRecords = 255;
constexpr size_t kMaxUnitRecordBytes = 254;

// Job 56: the record behind the statement at pc goes into the session's
// list; a record past the limits is refused (425) and not kept.
void exeaddunit();
// Adds one record; 0 or 425.
int32_t addunit(const int32_t words[3], const std::vector<std::string>& texts);
// Writes units.tmp from the session's records and empties the list; the
// argument "Funits.tmp", or "" with msgno set when the file could not be
// written.
std::string saveunits();
// RUN QUEUE (job 40, mode above 4): the record's texts go into the
// session's external-run queue, each behind its length byte, the first
// folded to lower case, and a NUL. 0, or 429 for a text over 255 bytes
// (nothing queued).
int32_t exerunqueue(const std::vector<std::string>& texts);
// The bytes saveunits writes for these records.
std::vector<uint8_t> unitsfile(const std::vector<std::string>& records);

}  // namespace vendrika
