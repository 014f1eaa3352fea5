// The one-object writer and the C generator: one procedure, or one dataset
// of the loaded program, written to a file of its own; a dataset in mode 4
// becomes a C header and source file that implement it as a control class
// (a structure type, a constructor the screen builder calls with the
// control's property bytes, a table of method pointers and one C function
// per procedure and method). The framework the C names lives in
// devtools/cframe/.
//
// Every file is written under a temporary name and renamed over its target
// once complete; a failure leaves the old files and answers a message.
// Dataset bodies, member records and properties blocks come from the module
// and code areas, so each length and offset is checked against its record.
#pragma once

#include <cstdint>
#include <string>

namespace vendrika {

enum : int32_t {
  kGenNameTaken = 466,  // another dataset's files have the same eight-character name
  kGenBadRecord = 467,  // a dataset, member or property record runs past its body
  kGenNoObject = 468,   // the reference names no procedure or dataset
};

// Writes the procedure whose dictionary entry is ref (kind 2) or the dataset
// given by ref (level x 16384 + the offset of its directory entry; any other
// kind) in mode 4 (C), 2 (program text) or another (".cod" form). Files go
// to the current folder, or to folder when it is not empty. 0 when written,
// else the message number (why, when given, says more).
int32_t writeobjfile(int32_t ref, int32_t mode, int32_t kind, std::string* why = nullptr,
                     const std::string& folder = "");
// The same for a dataset named by its name handle (class 14): as C, or as
// program text in NAME.glm (mode 2) or NAME.cod (another mode).
int32_t gendataset(uint32_t handle, const std::string& folder, std::string* why = nullptr);
int32_t writedatasetfile(uint32_t handle, int32_t mode, const std::string& folder, std::string* why = nullptr);

// The generator's steps, writing to the listing line's file.
void genpreamble();
// The C type of dictionary entry e's type record; the declared length of a
// text type, else 0.
int32_t genctype(int32_t e, bool asarray);
int32_t genlocals(int32_t e, int32_t form);
void genfunction(const std::string& name, const std::string& dataname, int32_t e);

// Points expression operations 169 and 172 at writeobjfile.
void installobjhooks();

}  // namespace vendrika
