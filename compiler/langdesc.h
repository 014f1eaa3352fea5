// The language description: its container layout, the loader, the cheap
// checks every reader relies on, and message and text lookup.
//
// Record stream 4 of the description's store holds
//   [0, 32)    the header: u32 version at +0, area sizes at +8..+10 (u8),
//              u32 body position at +24, u32 body length at +28;
//   [32, 40)   u32 position and u32 length of the secondary message block;
//   then the secondary block, then the body.
// The body starts with an i16 offset table (table N at byte 2N) into which
// the primary message directory is woven (6-byte entries at 28 + 6 x
// category, categories 1 to 4). lang/README.md describes every table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vendrika {

constexpr uint32_t kPakVersion = 601;
constexpr uint32_t kPakHeaderSize = 32;
constexpr uint32_t kPakSecondaryPtr = 32;   // u32 position, u32 length
constexpr uint32_t kPakSecondaryMin = 86;   // room for category 4's entry
constexpr uint32_t kPakSecondaryRead = 100;
constexpr uint32_t kPakSecondaryDir = 56;   // entries at 56 + 6 x category
constexpr uint32_t kPakPrimaryDir = 28;     // entries at 28 + 6 x category
constexpr uint32_t kPakOffsetTable = 64;    // bytes of the offset table
constexpr const char* kPakName = "Vendrika.pak";

// Slots of the offset table.
enum : int {
  LT_CONVERSIONS = 1,
  LT_PREFIXOPS = 2,
  LT_INFIXOPS = 3,
  LT_FUNCTIONS = 4,
  LT_PLOTLIST = 7,
  LT_PLOTDEVICE = 8,
  LT_EMISSION = 9,
  LT_TEMPLATES = 10,
  LT_GRAMMAR = 11,
  LT_PROMPTS = 12,
  LT_ENTRY1 = 13,  // holds the grammar entry that parse entry 1 stands for
  LT_TEXTS = 14,
  LT_MENUS = 15,   // menu definitions read by byte-code operation 129
  LT_CONTROLS = 29,
  LT_TEMPLATEINDEX = 30,
  LT_OPLENGTHS = 31,
};

// Message categories.
enum : int { MC_RUN = 1, MC_FILE = 2, MC_IOSTATUS = 3, MC_COMPILE = 4 };

// Where the text of a message number lives: category, index, and whether the
// secondary directory holds it. False for numbers that have no text.
struct tMsgPlace {
  int category;
  int index;
  bool secondary;
};
bool msgplace(int32_t number, tMsgPlace* place);

// Work-area size bytes as start-up takes them: a byte of 10 or more is a
// number of 4096-byte units; below 10 it is multiplied by 100 (dictionary
// and code area) or 1000 (data area). which: 0 dictionary, 1 code, 2 data.
int32_t areaunits(int which, uint8_t byte);

// Cheap checks of a whole stream image (header, secondary block and body).
// On failure why holds a sentence naming the fault.
bool langcheckimage(const uint8_t* stream, size_t size, std::string* why);
// The same checks on the header fields, the secondary block and the body.
// bodypos is the body's position in the stream (message positions count in
// the stream).
bool langcheckbody(const uint8_t* body, size_t size, uint32_t bodypos, const uint8_t* secondary,
                   size_t seclen, std::string* why);

// The loaded description (one per process).
struct tLangDesc {
  uint32_t body = 0;        // arena address of the body, 0 when none is loaded
  uint32_t size = 0;        // body length
  uint32_t bodypos = 0;     // body position in the stream
  uint8_t areas[3] = {};    // header bytes +8..+10
  uint8_t secondary[kPakSecondaryRead] = {};
  uint32_t seclen = 0;
  std::string path;         // the file as opened
};
extern tLangDesc langdesc;

// Finds the file (the name as given, else along PATH), checks the header,
// reads the body into the arena and checks it. On failure nothing stays
// loaded and why holds the message start-up shows.
bool langload(std::string* why, const char* name = kPakName);
// Loads from a stream image held in memory.
bool langloadimage(const uint8_t* stream, size_t size, std::string* why);
void langfree();

// Address of table slot n of the loaded body, nullptr when absent.
const uint8_t* langtable(int slot);
// Counted text (u8 length, the characters) of interpreter text n (table 14)
// or prompt n (table 12); an empty text when there is none.
const uint8_t* langtext(int32_t n);
const uint8_t* langprompt(int32_t n);
// Counted text (word 0 the length, bytes behind, zero-padded) of message n
// of a category through the primary or the secondary directory: words
// used, 0 when there is no such message. to must hold 52 words.
int32_t msgfetch(uint32_t* to, int32_t n, int32_t category);
int32_t msgfetchcat(uint32_t* to, int32_t n, int32_t category);
// The text of a message number and of an I/O status; empty when none.
std::string msgtext(int32_t number);
std::string iostatustext(int32_t status);

}  // namespace vendrika
