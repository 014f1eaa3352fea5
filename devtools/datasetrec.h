// A dataset as the writers read it from the module and code areas: its typed
// name, base, members and property definitions, each record checked against
// the body it lies in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vendrika {

struct tModuleLevel;

// One record of a class's name list: its folded name and the offset of its
// value bytes in the list (the i16 directory entry, a kind byte and the
// i16 name-table index of the name as typed).
struct tNameRecord {
  std::string folded;
  int32_t value = 0;
  int32_t entry = 0;     // the directory entry, its order key
  int32_t typedidx = 0;  // 0 when the record is too short to hold one
};

// Calls fn for each record of the class's name list on the level, in list
// order, until fn answers false; false when a record runs past the list.
bool eachname(const tModuleLevel& m, int32_t head, const std::function<bool(const tNameRecord&)>& fn);

struct tMember {
  std::string written;  // the name as typed
  int32_t kind = 0;     // 0 variable, 1 procedure, 2 method
  int32_t e = 0;        // its dictionary entry
};

struct tProp {
  std::string name;
  int32_t type = 0, offset = 0, count = 0, extra = 0;
};

struct tDataset {
  uint32_t handle = 0;  // name handle (class 14)
  int32_t level = 0;
  std::string name;
  uint32_t base = 0;    // the interface it is an instance of, 0 none
  int32_t datasource = 0;
  std::vector<tMember> members;
  bool hasprops = false;
  const uint8_t* block = nullptr;  // the properties block in the code area
  int32_t blockroom = 0;           // bytes of the code area from it on
  int32_t proplength = 0;
  std::vector<tProp> props;
};

// 0, or the message number (why says more) of a dataset that cannot be read.
int32_t readdataset(uint32_t handle, tDataset& d, std::string* why);
// The counted text at word idx of a level's name table, "" when idx names
// nothing inside it.
std::string nametext(int32_t level, int32_t idx);
// A dictionary entry's own name, lower case.
std::string entryname(int32_t e);

}  // namespace vendrika
