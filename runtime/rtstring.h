// Character tables, string routines over the scratch ring, number texts and
// clock texts: the bottom of the run-time library.
//
// Routines that return a new string return a pointer into one shared 8 KB
// scratch ring in the arena. Nothing is freed: a result stays valid until
// 8 KB of later requests have wrapped past it, so callers copy it before
// asking for much more. A request the ring cannot give returns null.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vendrika {

// Class bits of charclass.
enum : uint8_t {
  CC_LETTER = 1,
  CC_UPPER = 2,
  CC_LOWER = 4,
  CC_NAME = 8,
  CC_DIGIT = 16,
  CC_SYMBOL = 32,
  CC_BLANK = 64,
};

extern uint8_t charclass[256];
// Lower-case letters 1..26, upper-case letters the code of their lower-case
// partner, digits 0..9, the twenty symbols 37..56, everything else 0.
extern uint8_t charcode[256];
extern const char uppercase[27];      // "ABC...Z"
extern const char digitchars[11];     // "0123456789"
extern const char lowersymbols[47];   // "abc...z" then the symbols in code order

// Fills both tables; start-up calls it once (the routines below call it
// themselves when it has not run yet).
void initchartables();

constexpr uint32_t SCRATCHSIZE = 8192;
// n+1 bytes of the ring (a block never straddles its end); null when n+1 > 8192.
char* scratchalloc(int n);
// Offset of the next free byte (tests).
uint32_t scratchoffset();
void scratchsetoffset(uint32_t off);
// True when p points into the ring.
bool inscratch(const void* p);

int strfirstchar(const char* s);
int strlength(const char* s);
// 1-based position of t in s (first / last occurrence); 0 when absent, when
// t is empty or longer than s.
int strindex(const char* s, const char* t);
int strrindex(const char* s, const char* t);
// Characters start..start+n-1 (1-based) that exist in s; a start below 1 counts from 1.
char* strsubstr(const char* s, int start, int n);
char* strltrim(const char* s);
char* strrtrim(const char* s);
char* strtrimboth(const char* s);
char* strlower(const char* s);
char* strupper(const char* s);
// One character: abs(n), reduced modulo 256.
char* strchar(int n);
// a then b; a null argument counts as empty; null when both are null.
char* strconcat(const char* a, const char* b);
// Copies at most size-1 characters of src into dst and terminates; with a
// null dst a new ring block of size+1 bytes. Returns dst; null when src is
// null or size below 1.
char* strncopy(char* dst, int size, const char* src);
const char* skipblanks(const char* s);
char* skipblanks(char* s);
// In place: removes the first n characters.
void strdeleteleft(char* s, int n);
// In place: moves s with its terminator n places right and fills the first n
// bytes with fill. cap is the size of the buffer; when length+n+1 would
// exceed it nothing is changed and false is returned.
bool strshiftright(char* s, int n, char fill, size_t cap = SIZE_MAX);
// Compares up to n characters folding lower case to upper case; 0 when equal,
// else the difference of the first unequal pair as signed bytes. Stops after
// a terminator common to both.
int strnicmpcls(const char* a, const char* b, int n);
// The process command line (program name included, arguments joined by one
// blank), cut to size-1 characters and terminated.
void getcmdline(char* buffer, size_t size);

// Skips blanks, reads decimal digits into *value (0 when none); returns the
// position behind them.
const char* getnum(const char* s, int32_t* value);
// Reads [-][+]digits at *p and advances *p. A blank inside the number is
// skipped (mode > 0), read as a digit 0 (mode < 0) or ends it (mode 0).
// A number beyond the i32 range is read to its end and saturates at the
// nearest limit with *overflow set (else cleared).
int32_t getint(const char** p, int mode, bool* overflow = nullptr);
// Decimal text in a static buffer overwritten by the next call.
const char* itoa10(int32_t n);

// hh:mm:ss and mm/dd/yy of the platform clock: the buffer of n bytes is
// filled with blanks, then the first min(n, 8) characters are copied; no
// terminator. fmttoday returns the number of characters copied.
void fmttime(char* buffer, int n);
int fmttoday(char* buffer, int n);

}  // namespace vendrika
