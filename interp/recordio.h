// The record statement (job 7): [7][file definition][form]: 6 closes the
// file (CLEAR FILE). The other forms (3 SELECT, 4 WRITE, 5 READ) are not
// built yet and answer "Statement is not available".
#pragma once

#include <cstdint>

namespace vendrika {

enum : int32_t {
  kRecordClear = 6,
  kMsgRecordNoFile = 415,  // the record statement names no file definition
  kMsgRecordClose = 416,  // CLEAR: the file cannot be closed
};

// Leaves pc on the record's last word.
void dbrecordio();

}  // namespace vendrika
