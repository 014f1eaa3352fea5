// DEFINE blocks: the dispatcher that takes every line of an open block
// (resume state 59) and the compilers of screens and control records,
// datasets and interface instances, data types and preferences. They write
// resources into the compiling level's module area, texts into its name
// table and WHEN lists into its action area.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vendrika {

enum : int32_t { kResumeDefine = 59 };

// Definition kinds of the statement code's x.
enum : int32_t {
  kDefBitmap = 1, kDefPicture = 2, kDefPulldown = 3, kDefPrefs = 4, kDefDataset = 5,
  kDefScreen = 6, kDefInstance = 7, kDefDatatype = 8, kDefInterface = 9,
};

// Limits of a record built from properties.
constexpr int32_t kBaseChainMax = 12;
constexpr int32_t kOverrideMax = 83;
// Cascades of a pull-down nest at most this deep.
constexpr int32_t kMenuDepthMax = 11;

// First line (resume state 0, kind from the statement code, scan behind the
// DEFINE words) or a later line (resume state 59, scan at the line's start).
// Leaves the resume state 59 while the block goes on, 0 when it is complete
// or failed; msgno on failure. After a failure the block's remaining lines,
// up to its closing "end" (nested blocks counted), are read and dropped.
void compiledefine(int32_t kind);
// Refuses a DEFINE at its first line with message n: its block's lines are
// dropped as a failed block's are.
void definerefuse(int32_t n);
// True while the lines of a failed block are being dropped.
bool defineskipping();
// Forgets any open block (a session restart).
void defineclear();

// Each compiler, one line (the dispatcher calls them).
void compilescreen();
void compileproperties();
void compiledataset();
void compilepropdef();
void compilemember();
void compileprocbody();
void compiletypelist();
void compilepreferences();
void preferenceline();
void compilepulldown();
// One line of an interface block: its operations, statements and shapes.
void compileinterfacedef();
// Where a statement definition inside an interface block reads the lines
// after its first, when the text is fed line by line (a segment's program
// files); unset, they come from the statement file being read, and typed
// at the console there are none.
extern std::function<bool(std::string& line)> definesource;
void compilebitmap();
void compilepicture();
void compilefolders();
void compilemclistbox();
// A style line of a folders or list-box control: 1 taken, 0 left to the
// control's own words (nothing consumed unless an error was set).
int32_t compilestyle(uint16_t* flags);
// '[' x, y, width, height ']' and the line's end.
bool compilecoords(int32_t* x, int32_t* y, int32_t* w, int32_t* h);
// Finds a type of the control-type table; false with 227.
bool preferenceitem(const char* type);

// Reads the value part of a property line (or an initial value) and stores
// count values of the kind at base + offset, none beyond limit bytes from
// base. overrides (count byte, then 6-byte entries, room for kOverrideMax)
// takes "valueof" entries when given. Returns the position behind the
// stored values, -1 after an error.
int32_t compilevalue(int32_t kind, int32_t extra, int32_t count, uint8_t* base, int32_t offset,
                     int32_t limit, uint8_t* overrides);

// Bytes of one value of a property's value kind.
int32_t valuesize(int32_t kind);
// Bytes of one value of a preference type.
int32_t preferencesize(int32_t type);

// The control-type table (slot 29) of a description body: checks its
// offsets, keyword tables and that every setting lies inside its record.
// why names the fault.
bool controltablecheck(const uint8_t* body, size_t size, std::string* why);
// The length kind a template-set entry gives an operation: its length in
// bytes, 0 for the counted text of operation 28, 9 for a count of words.
int32_t templatekind(int32_t op);

}  // namespace vendrika
