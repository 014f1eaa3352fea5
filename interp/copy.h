// COPY (job 4): [4][form][source][target][data flag][name list][exclusion
// list][index of the last word]. Form 2 lists a data bank as program text
// (sets, variables, attached variables; with the data flag its selections
// and values), 1 its identifiers, 3 only selections and values, into a text
// file definition or the output, or copies into a bank target the
// variables it lacks; form 4 copies one file into another; form 5 brings
// the bank's definitions into the program (the target: a set, or 0).
#pragma once

#include <cstdint>

namespace vendrika {

enum : int32_t {
  kMsgWorkFull = 501,
  kMsgSetLarger = 453,     // a bank set larger than the program's set
  kMsgVarOtherFile = 509,  // a program variable of another file, or of none
  kMsgRecordWrite = 711,
  kMsgRecordRead = 712,
  kMsgCopyWalk = 756,
  kMsgCopyNotListed = 757,  // a listed name the bank does not have
  kMsgCopyLength = 758,
  kMsgCopyEntry = 759,
  kMsgCopyRead = 760,
  kMsgCopyAppend = 761,
  kMsgCopyReadMore = 762,
  kMsgCopyAppendMore = 763,
  kMsgCopyEntryAppend = 764,
};

// Leaves pc on the record's last word.
void execopy();

}  // namespace vendrika
