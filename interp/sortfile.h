// The file sort (job 55): the lines of a text file ordered by key columns
// and written to an output file, or back over the input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vendrika {

enum : int32_t {
  kMsgSortKeys = 413,       // the key text is not column, length and direction numbers
  kMsgSortWrite = 414,      // the sorted lines could not be written
  kMsgSortMemory = 573,
  kMsgSortInput = 702,
  kMsgSortOutput = 703,
};

struct tSortKey {
  int32_t column = 0;  // from 0
  int32_t length = 1;
  bool descending = false;
};

// Reads keys from a text: groups separated by commas, each one to three
// whole numbers: the first column (from 1), the length (1 when left out)
// and the direction (nonzero descending); numbers past the third are
// ignored. False for anything else, or for no key at all.
bool sortkeys(std::string_view text, std::vector<tSortKey>* keys);

// Orders the lines of text by the keys: the first difference of a key's
// bytes (their collating weights when collate holds 256 of them) decides,
// reversed when the key is descending; lines with equal keys keep their
// order. Key bytes past a line's end compare as blanks. A last line without
// a line feed is a line too. Returns the lines in order, each without its
// line feed.
std::vector<std::string_view> sortlines(std::string_view text, const std::vector<tSortKey>& keys,
                                        const std::string& collate);

// The statement: [55][input name][1 keys | 2 output name]...[0], the names
// and the key text counted texts (or 0 and a text operand). Writes the
// sorted lines, each ended by a line feed, to a temporary file beside the
// output and renames it over the output. Leaves pc on the record's 0 word.
void exesortfile();

}  // namespace vendrika
