// The segment file: compiled segments kept in a data bank, each a header of
// 12 stored words followed by its blocks, found through the bank's name
// B-tree (root in bank word 1, name-code keys).
//
// This layer moves words between a bank and caller buffers; putting them
// into the work areas is the interpreter's side (interp/segment.h).
#pragma once

#include <cstdint>
#include <vector>

#include "store/databank.h"

namespace vendrika {

// The main program is filed under a code that no name of six characters
// can produce (those stay below 37^6).
constexpr uint32_t kSegMainCode = 0xFFFFFFFEu;
constexpr uint32_t kSegStoredWords = 12;
constexpr uint32_t kSegDirRootWord = 1;

// Indexes of the stored words.
enum : uint32_t {
  kSegEntry = 0,
  kSegSymStart,
  kSegSymLen,
  kSegDataStart,
  kSegDataLen,
  kSegCodeStart,
  kSegCodeLen,  // fix-up triples included
  kSegFixups,
  kSegReserved,
  kSegModuleBytes,
  kSegActionBytes,
  kSegNameWords,
};

// Messages of the segment file.
enum : uint32_t {
  kMsgSegExists = 724,
  kMsgSegHeadUnwritten = 726,
  kMsgSegDataUnwritten = 727,
  kMsgSegSymUnwritten = 728,
  kMsgSegBlockIo = 729,
  kMsgSegDirUnreadable = 733,
  kMsgSegNotFound = 734,
  kMsgSegHeadUnreadable = 735,
  kMsgSegDataBad = 736,
  kMsgSegSymBad = 737,
  kMsgSegCodeBad = 738,
  kMsgSegNoValues = 739,
  kMsgSegValuesUnwritten = 741,
  kMsgSegValuesUnread = 742,
};

struct tSegHead {
  uint32_t name = 0;                     // the segment's name code
  uint32_t pos = 0;                      // word position of the stored header
  uint32_t w[kSegStoredWords] = {};      // the stored words
  uint32_t first = 0;                    // word position of the first block

  // Word positions of each block in the file.
  uint32_t datapos() const { return first; }
  uint32_t sympos() const { return datapos() + w[kSegDataLen]; }
  uint32_t codepos() const { return sympos() + w[kSegSymLen]; }
  uint32_t modulepos() const { return codepos() + w[kSegCodeLen]; }
  uint32_t actionpos() const { return modulepos() + (w[kSegModuleBytes] + 3) / 4; }
  uint32_t namepos() const { return actionpos() + (w[kSegActionBytes] + 3) / 4; }
  uint32_t end() const { return namepos() + w[kSegNameWords]; }
};

// The blocks of a segment to write; a block whose count in the header is 0
// may be null.
struct tSegBlocks {
  const uint32_t* data = nullptr;
  const uint32_t* symbols = nullptr;
  const uint32_t* code = nullptr;  // fix-up triples at its end
  const uint8_t* module = nullptr;
  const uint8_t* action = nullptr;
  const uint32_t* names = nullptr;
};

// Appends the header and blocks, then files the name. A name already in the
// directory is repointed at the new copy, so a segment can be replaced.
// Returns 0 or a message number (723, 725, 726 to 729, 733).
uint32_t segfilewrite(tWordIO* io, tSegHead* h, const tSegBlocks& b);

// Looks h->name up and reads the stored header; 0, 733, 734 or 735. A header
// whose blocks cannot be told apart (sizes that overflow, triples longer
// than the code block) gives 735.
uint32_t segfilefind(tWordIO* io, tSegHead* h);

// Reads n words at pos into out (0 or nonzero).
int segfileread(tWordIO* io, uint32_t pos, uint32_t* out, uint32_t n);
// Reads a byte block stored as whole words.
int segfilereadbytes(tWordIO* io, uint32_t pos, uint8_t* out, uint32_t bytes);

// Every segment of the file in directory order; 0 or 733/735.
uint32_t segfilelist(tWordIO* io, std::vector<tSegHead>* out);

// The segment's name as text ("(main)" for the main program).
void segname(uint32_t code, char out[8]);

}  // namespace vendrika
