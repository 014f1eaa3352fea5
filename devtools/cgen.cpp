/*
 * Writes one procedure or one dataset out as a file, or as a header and source pair when a dataset
 * becomes C. A dataset is first read from the packed module and code areas into a tDataset, and
 * the generator then works from that structure and from dictionary entries. Text goes through the
 * shared listing line lst and the job writer jw, whose state must be set up before a body is
 * written and cleared afterwards. Failures collect in lst.stop and lst.writefailed, and the
 * temporary files replace their targets only after both have been looked at.
 */
#include "devtools/cgen.h"
#include "devtools/datasetrec.h"
#include "devtools/dsetwriter.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/lexer.h"
#include "compiler/modarea.h"
#include "devtools/jobwriter.h"
#include "devtools/listing.h"
#include "devtools/outfile.h"
#include "devtools/progwriter.h"
#include "gui/sessions.h"
#include "interp/evalexpr.h"
#include "interp/session.h"
#include "interp/workarea.h"

namespace vendrika {

namespace {

// Answers 0 without a work area or for an index outside the dictionary, so a chain walk that
// follows a bad link ends as it would at a normal end.
int32_t dw(int32_t i) { return curwork && workstate().dictionary.holds(i) ? workstate().dictionary.at(i) : 0; }

// The cast matters: tolower is undefined for negative values, which a plain char above 127 can
// have.
std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Member and dataset names match without regard to case, while the spelling as typed is what goes
// into the generated C.
bool sameword(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

// For lines known in full; a line built from pieces uses lstputs and the other lst calls and ends
// with its own lstflush.
void line(const std::string& text, int32_t level = 0) {
  lstindent(level);
  lstputs(text.c_str());
  lstflush();
}

}  // namespace

// The counted text at word idx of a level's name table; "" when idx names
// nothing inside the table.
bool eachname(const tModuleLevel& m, int32_t head, const std::function<bool(const tNameRecord&)>& fn) {
  const uint8_t* list = m.loaded() ? namelist(m, head) : nullptr;
  const int32_t size = list ? entrylength(m, head) : 0;
  // The list starts with a count byte and records from offset 1. A zero byte in a list of three
  // bytes or more means that a 16-bit count follows, with records from offset 3.
  int32_t count = size ? list[0] : 0, at = 1;
  if (size >= 3 && count == 0) count = geti16(list + 1), at = 3;
  for (int32_t k = 0; k < count; ++k) {
    if (at >= size) return false;
    const int32_t rl = list[at];
    // The search for the terminator is bounded by the record's length byte. A name without a
    // terminator puts the value offset past the record's end, and the test below then rejects it.
    const size_t n = strnlen(reinterpret_cast<const char*>(list + at + 1), size_t(std::max(rl - 1, 0)));
    tNameRecord r;
    r.folded.assign(reinterpret_cast<const char*>(list + at + 1), n);
    // The value bytes follow the name's terminator. For the name ABC in a record at 1, value is 1
    // + 1 + 3 + 1 = 6; with the full five value bytes the record is 10 long and the next starts at
    // 11.
    r.value = at + 1 + int32_t(n) + 1;
    if (rl < 2 || at + rl > size || r.value + 2 > at + rl) return false;
    r.entry = getu16(list + r.value);
    if (r.value + 5 <= at + rl) r.typedidx = geti16(list + r.value + 3);
    // A callback that stops the walk is no error, so the answer is still true; callers must keep
    // their own note of what they found.
    if (!fn(r)) return true;
    at += rl;
  }
  return true;
}

// Index 0 stands for no name, and callers take the empty result as "not there", not as a name of
// no characters.
std::string nametext(int32_t level, int32_t idx) {
  if (!curmodules || level < 0 || level >= kModuleLevels) return "";
  const tModuleLevel& m = modulestate().level[level];
  if (!m.names || idx <= 0 || idx >= m.namewords) return "";
  const uint8_t* t = reinterpret_cast<const uint8_t*>(m.nametable() + idx);
  // Bytes left in the table after the count byte. An index at the last word leaves 1 * 4 - 1 = 3
  // characters, so a count of 4 there gives the empty text.
  const int64_t room = int64_t(m.namewords - idx) * 4 - 1;
  return t[0] <= room ? std::string(reinterpret_cast<const char*>(t + 1), t[0]) : "";
}

// A dictionary entry's own name, lower case.
std::string entryname(int32_t e) {
  // The packed name stands in the word just before the entry, which is why entries 0 and 1 have
  // none.
  char t[16];
  const int32_t n = e > 1 ? codename(t, uint32_t(dw(e - 1))) : 0;
  return lower(std::string(t, size_t(std::max(n, 0))));
}

// Reads a dataset named by its name handle: its typed name, base, members
// and property definitions, each record checked against its body.
int32_t readdataset(uint32_t handle, tDataset& d, std::string* why) {
  auto bad = [&](const std::string& what) {
    if (why) *why = what;
    return int32_t(kGenBadRecord);
  };
  // Clears what an earlier read left in d. After a failure d may be partly filled, so only a
  // result of 0 makes it usable.
  d = tDataset{};
  d.handle = handle;
  // A handle is the level times 16384 plus the offset of the name record's value bytes: level 1
  // and offset 6 make 16390.
  d.level = int32_t(handle >> 14);
  int32_t len = 0;
  const uint8_t* body = resourcebody(handle, kHeadDatasets, &len);
  if (!body) {
    if (why) *why = "no dataset of that reference";
    return kGenNoObject;
  }
  const tModuleLevel& m = modulestate().level[d.level];
  const uint8_t* list = namelist(m, kHeadDatasets);
  const uint32_t off = handle & 0x3fff;
  // The typed name's index lies behind the 16-bit directory entry and the kind byte, hence offset
  // 3 and the need for five bytes.
  if (off + 5 <= entrylength(m, kHeadDatasets)) d.name = nametext(d.level, geti16(list + off + 3));
  if (d.name.empty()) return bad("a dataset's name record names no text of the name table");
  // The fixed head takes 15 bytes: data source at 0, base handle at 4, properties block at 8 and
  // member count at 13. Member records follow directly.
  if (len < 15) return bad(d.name + ": the dataset record is shorter than its head");
  d.base = getu16(body + 4);
  d.datasource = body[0];
  const int32_t count = geti16(body + 13);
  int32_t at = 15;
  for (int32_t k = 0; k < count; ++k) {
    if (at >= len) return bad(d.name + ": member " + std::to_string(k + 1) + " lies past the dataset record");
    const int32_t rl = body[at];
    const size_t n = strnlen(reinterpret_cast<const char*>(body + at + 1), size_t(std::max(rl - 1, 0)));
    // Besides the name, a record needs its length byte, the terminator and seven value bytes:
    // kind, 32-bit dictionary entry and 16-bit name index. A four-letter name therefore needs at
    // least 13. This also keeps the length above zero, so the walk moves forward.
    if (rl < int32_t(n) + 9 || at + rl > len)
      return bad(d.name + ": member " + std::to_string(k + 1) + " runs past the dataset record");
    const uint8_t* v = body + at + 1 + n + 1;
    tMember mb;
    mb.kind = v[0];
    mb.e = geti32(v + 1);
    mb.written = nametext(d.level, geti16(v + 5));
    // Without a usable name-table index the name in the record itself serves, so a member still
    // gets a name.
    if (mb.written.empty()) mb.written = std::string(reinterpret_cast<const char*>(body + at + 1), n);
    d.members.push_back(mb);
    at += rl;
  }
  const uint32_t block = getu32(body + 8);
  // Block 0 means that the dataset has no properties, which is a normal result and leaves hasprops
  // false.
  if (!block) return 0;
  tArea& code = workstate().codearea;
  // The block is a word index. Three words are asked for because the property records start at
  // byte 9, behind a head that must be readable first.
  if (!code.holds(int32_t(block), 3) || int32_t(block) >= code.fill)
    return bad(d.name + ": the properties block lies outside the code area");
  const uint8_t* rec = reinterpret_cast<const uint8_t*>(code.word(int32_t(block)));
  const int32_t room = (code.fill - int32_t(block)) * 4;
  d.hasprops = true;
  // This points into the code area and is no copy, so it holds only as long as that area stays
  // where it is.
  d.block = rec;
  d.blockroom = room;
  d.proplength = geti16(rec + 2);
  int32_t p = 9;
  for (int32_t k = 0; k < rec[8]; ++k) {
    if (p >= room) return bad(d.name + ": property " + std::to_string(k + 1) + " lies past its block");
    const int32_t rl = rec[p];
    const size_t n = strnlen(reinterpret_cast<const char*>(rec + p + 1), size_t(std::max(rl - 1, 0)));
    if (rl < int32_t(n) + 9 || p + rl > room)
      return bad(d.name + ": property " + std::to_string(k + 1) + " runs past its block");
    // The fields are taken backwards from the record's end: type at -5, offset at -4, count at -3
    // and the 16-bit extra at -2. The two bytes between the terminator and the type are not read.
    const uint8_t* r = rec + p + rl;
    d.props.push_back({std::string(reinterpret_cast<const char*>(rec + p + 1), n), r[-5], r[-4], r[-3], geti16(r - 2)});
    p += rl;
  }
  return 0;
}

namespace {

// A procedure of the program's chain, or a dataset's procedure member.
bool isprocedure(int32_t e) {
  // Ten words are required because the generator reads the entry up to e + 9, where the first
  // local is found.
  if (e <= 1 || !workstate().dictionary.holds(e, 10)) return false;
  // A dataset's member carries -3 here and is accepted at once; other entries must be found on the
  // procedure chain that starts at code area word 14.
  if (dw(e + 2) == -3) return true;
  for (int32_t p = workstate().codearea.at(14), guard = 0; p > 0 && guard < workstate().dictionary.words; ++guard) {
    if (p == e) return true;
    const int32_t next = dw(p);
    p = next > p ? next : 0;
  }
  return false;
}

// Used for file names and for include lines alike, so a change to the length must reach both.
std::string cut8(const std::string& s) { return s.substr(0, 8); }

// True when the base has a method of that name.
bool inbase(const tDataset& base, const std::string& name) {
  // Only the base's methods count; a variable or procedure of the same name does not stop a method
  // from being the dataset's own.
  for (const tMember& m : base.members)
    if (m.kind == 2 && sameword(m.written, name)) return true;
  return false;
}

// The dataset whose files a header was generated for: the name after "} t".
std::string headerowner(const std::string& path) {
  // A file that is absent or has no such line gives an empty owner, which the caller takes as free
  // to write. For "} tBox;" the seven characters yield the three from position 3, Box.
  std::ifstream f(path);
  std::string l;
  while (std::getline(f, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.rfind("} t", 0) == 0 && l.size() > 4 && l.back() == ';') return l.substr(3, l.size() - 4);
  }
  return "";
}

// Each declaration is stored as two zero-ended texts, name and size. The name buf with size 21
// takes 3 + 2 characters and two terminators, 7 bytes, and nothing is stored unless the whole pair
// fits.
void appenddecl(const std::string& name, int32_t size) {
  const std::string n = std::to_string(size);
  if (lst.decllength + int32_t(name.size() + n.size()) + 2 > kLstDecl) return lstfail(kLstNoRoom);
  std::memcpy(lst.decltext + lst.decllength, name.c_str(), name.size() + 1);
  lst.decllength += int32_t(name.size()) + 1;
  std::memcpy(lst.decltext + lst.decllength, n.c_str(), n.size() + 1);
  lst.decllength += int32_t(n.size()) + 1;
}

// Ends a parameter list: its last ',' becomes ')'; an empty list is
// "(void)" (prototype) or "()" (old style).
void closelist(bool prototype) {
  // Relies on genlocals leaving a comma after every parameter, so this must run before the line is
  // flushed.
  if (lst.length > 0 && lst.line[lst.length - 1] == ',') lst.line[lst.length - 1] = ')';
  else lstputs(prototype ? "void)" : ")");
}

void statements(int32_t e) {
  lst.fragtop = 0;
  // The reset keeps stringspace, so callers must set it from genlocals before they come here.
  jw = tJobWriter{jw.pos, 0, jw.stringspace, 0};
  jw.pos = dw(e + 7);
  // An entry without a statement position fails. Failures are only recorded in lst, and the
  // writers of whole files look at lst.stop before they commit.
  if (jw.pos > 0) writeblock(1);
  else lstfail(kLstNoForm);
  if (jw.result > 0) lstfail(jw.result);
}

// The instance parameter bears the dataset's name because the macro This casts exactly that name;
// another name here would break every This in the body.
void method(const std::string& m, const std::string& data, int32_t e) {
  line("#ifdef FPROTOTYPE");
  line("static int " + m + "(void* " + data + ")");
  line("#else");
  line("static int " + m + "(" + data + ")");
  line("void* " + data + ";");
  line("#endif");
  line("{");
  jw.stringspace = genlocals(e, 3) != 0;
  statements(e);
  line("}");
}

// The path by which a generated function reaches the control header: an
// instance's header is the first member of its base's structure.
std::string controlpath(const tDataset* base) { return base ? "This->" + base->name + ".Control" : "This->Control"; }

void genaccessors(const tDataset& d, const tDataset* base) {
  if (!d.hasprops) return;
  line("");
  // Indexed by (type + 1) / 2, so types 1 and 2 share form 1, and 3 and 4 share form 2. Property
  // Width of Box with type 3 and offset 4 becomes GetBoxWidth(x) getsng16(x,Properties+4). Forms 7
  // and 8 are empty because they also need the control's level and are built below.
  static const char* const forms[] = {"x=*(Properties+", "x=*(Properties+", "getsng16(x,Properties+",
                                      "getsng32(x,Properties+", "BinaryFlag(", "x=GUIipointer(BASEbmap,Properties+",
                                      "x=(Properties+", "", "", "x = GUIvaddr(Properties+"};
  for (const tProp& p : d.props) {
    const int32_t kind = (p.type + 1) / 2;
    // Types of 19 and above lie past the table and get no macro.
    if (kind > 9) continue;
    lst.length = 0;
    lstputs(("#define Get" + d.name + p.name + "(x) ").c_str());
    if (kind == 7 || kind == 8) lstputs(("x=GUIitext(" + controlpath(base) + ".Level,Properties+").c_str());
    else lstputs(forms[kind]);
    lstputnum(p.offset);
    lstputc(')');
    lstflush();
  }
}

void genconstructor(const tDataset& d, const tDataset* base) {
  // The function body is left open: the caller adds the locals, the statements, the return and the
  // closing brace.
  const std::string& n = d.name;
  line("#ifdef FPROTOTYPE");
  line("int " + n + "(unsigned char* Properties, tScreen* Screen)");
  line("#else");
  line("int " + n + "(Properties, Screen)");
  line("unsigned char* Properties;");
  line("tScreen* Screen;");
  line("#endif");
  line("{");
  // This local hides the function's own name inside the body, so This refers to the new instance
  // here just as it refers to the parameter in a method.
  line("auto void* " + n + ";");
  line("");
  line(n + " = getmem(sizeof(t" + n + "));", 1);
  line(controlpath(base) + ".ControlJump = JmpTable;", 1);
  // Methods the base knows are reached through the jump table; only those the dataset adds get a
  // pointer in the structure. The test must match the one that declares these pointers in the
  // header.
  for (const tMember& m : d.members)
    if (m.kind == 2 && !sameword(m.written, n) && !(base && inbase(*base, m.written)))
      line("This->" + m.written + " = " + m.written + ";", 1);
}

}  // namespace

void genpreamble() {
  for (const char* d : {"INFOFUNC", "MEMOFUNC", "PACKFUNC", "PRIOFUNC", "RAWMFUNC"}) line(std::string("#define ") + d);
  for (const char* h : {"platform.h", "klvsymb.h", "klvglob.h", "scfstr.h"}) line(std::string("#include \"") + h + "\"");
  // Without loaded modules there are no interfaces to name, and the fixed lines alone make up the
  // preamble.
  if (!curmodules) return;
  // Interfaces are included from the highest level down to level 0.
  for (int32_t l = kModuleLevels - 1; l >= 0; --l) {
    eachname(modulestate().level[l], kHeadInterfaces, [](const tNameRecord& r) {
      line("#include \"" + cut8(r.folded) + ".h\"");
      return true;
    });
  }
}

int32_t genctype(int32_t e, bool asarray) {
  const int32_t type = dw(e + 5);
  // An entry without a readable type record counts as -1 and so becomes an int.
  const int32_t t0 = type > 0 && workstate().dictionary.holds(type) ? dw(type) : -1;
  // A positive type word is a text's length. It is returned so that the caller can add the array
  // bounds or record the size; the pointer form needs no bounds.
  if (t0 >= 1) {
    lstputs(asarray ? "char " : "unsigned char* ");
    return t0;
  }
  switch (t0) {
    case 0: lstputs("float "); break;
    case -1: case -7: lstputs("int "); break;
    case -2: case -3: case -4: lstputs("LONG "); break;
    case -5: lstputs("double "); break;
    case -6: lstputs("void *"); break;
    case -8: case -9: case -10: lstputs("unsigned char* "); break;
    case -13: lstputs("LONG *"); break;
    default: break;
  }
  return 0;
}

// One walk serves four outputs. With an integer parameter a and a local text b of length 20, form
// 0 gives "int a,", form 1 "a,", form 2 "int a;" and form 3 "auto char b[21];".
int32_t genlocals(int32_t e, int32_t form) {
  const int32_t first = dw(e + 9);
  int32_t last = 0;
  bool local = false;
  for (int32_t p = dw(e + 4), guard = 0; p > 0 && guard < workstate().dictionary.words; ++guard) {
    // The chain holds the parameters first. From the entry named at e + 9 on, everything is local;
    // if that entry is never met, all are parameters.
    local = local || p == first;
    const std::string name = entryname(p);
    if (!local && form == 0) {
      genctype(p, true);
      lstputs((name + ",").c_str());
    } else if (!local && form == 1) {
      lstputs((name + ",").c_str());
    } else if (!local && form == 2) {
      lst.length = 0;
      genctype(p, true);
      lstputs((name + ";").c_str());
      lstflush();
    } else if (local && form == 3) {
      lst.length = 0;
      lstputs("auto ");
      last = genctype(p, true);
      lstputs(name.c_str());
      if (last > 0) {
        // One more than the declared length, which leaves room for the terminating zero of a C
        // text.
        lstputc('[');
        lstputnum(last + 1);
        lstputc(']');
        appenddecl(name, last + 1);
      }
      lstputc(';');
      lstflush();
    }
    // Links must run upward; a link that does not ends the walk instead of looping.
    const int32_t next = dw(p);
    p = next > p ? next : 0;
  }
  return last;
}

void genfunction(const std::string& name, const std::string& dataname, int32_t e) {
  // A data name marks a dataset's procedure, which becomes static and takes the instance as its
  // first parameter. A program's procedure has neither, and without parameters its prototype reads
  // (void).
  const bool data = !dataname.empty();
  const std::string head = (data ? "static void " : "void ") + name + "(";
  line("#ifdef FPROTOTYPE");
  lst.length = 0;
  lstputs(head.c_str());
  if (data) lstputs(("void* " + dataname + ",").c_str());
  genlocals(e, 0);
  closelist(true);
  lstflush();
  line("#else");
  lstputs(head.c_str());
  if (data) lstputs((dataname + ",").c_str());
  genlocals(e, 1);
  closelist(false);
  lstflush();
  if (data) line("void* " + dataname + ";");
  genlocals(e, 2);
  line("#endif");
  line("{");
  jw.stringspace = genlocals(e, 3) != 0;
  statements(e);
  line("}");
}

namespace {

// The header and source file of one dataset.
int32_t genshapefiles(const std::string& folder, const tDataset& d, const tDataset* base, std::string* why) {
  auto fail = [&](int32_t n, const std::string& text) {
    if (why) *why = text;
    return n;
  };
  const std::string& n = d.name;
  const std::string stem = (folder.empty() ? "" : folder + "/") + cut8(n);
  // The eight-character names stay (the includes use them); a second
  // dataset sharing them would overwrite the first one's files.
  const std::string owner = headerowner(stem + ".h");
  // A header for the same name is simply rewritten; the comparison is exact, so a name differing
  // only in case counts as another dataset.
  if (!owner.empty() && owner != n)
    return fail(kGenNameTaken, stem + ".h holds the dataset " + owner + ", whose first eight characters " + n + " shares");
  // The recorded declarations start afresh for each dataset and then gather text members from the
  // header and text locals from the source file.
  lst.decllength = 0;
  tOutFile h, c;
  if (!h.open(stem + ".h") || !c.open(stem + ".c")) return fail(kWriteFileFailed, stem + ": the files cannot be created");

  // The header stands alone and may be included twice: it includes what it
  // names and is guarded.
  lst.out = h.f;
  const std::string guard = "T" + upper(n) + "_H";
  line("#ifndef " + guard);
  line("#define " + guard);
  line("#include \"Screen.h\"");
  if (base) line("#include \"" + cut8(base->name) + ".h\"");
  line("");
  line("typedef struct {");
  // Every control structure starts with the control header: a plain
  // dataset holds it itself, an instance in its base's structure.
  if (base) line("t" + base->name + " " + base->name + ";", 1);
  else line("Control Control;", 1);
  for (const tMember& m : d.members) {
    if (m.kind == 0) {
      lstindent(1);
      // A text member is held as a pointer, so the size recorded for it is the declared length
      // without the extra byte that a local array gets.
      const int32_t size = genctype(m.e, false);
      lstputs((m.written + ";").c_str());
      lstflush();
      if (size > 0) appenddecl(m.written, size);
    } else if (m.kind == 2 && !sameword(m.written, n) && !(base && inbase(*base, m.written))) {
      line("#ifdef FPROTOTYPE");
      line("int (*" + m.written + ")(void*);", 1);
      line("#else");
      line("int (*" + m.written + ")();", 1);
      line("#endif");
    }
  }
  line("} t" + n + ";");
  // Only an instance has the constructor the screen builder calls; a plain
  // dataset's method of its own name is a static method like the others.
  if (base) {
    line("");
    line("#ifdef FPROTOTYPE");
    line("int " + n + "(unsigned char* Properties,tScreen* Parent);");
    line("#else");
    line("int " + n + "();");
    line("#endif");
  }
  genaccessors(d, base);
  line("");
  line("#endif");
  // Both files share one failure flag, so the header's result is saved before the flag is cleared
  // for the source file.
  const bool hfailed = lst.writefailed;

  lst.out = c.f;
  lst.writefailed = false;
  genpreamble();
  if (base) line("#include \"" + cut8(base->name) + ".h\"");
  line("#include \"Screen.h\"");
  line("#include \"" + cut8(n) + ".h\"");
  line("");
  line("#define This ((t" + n + "*)(" + n + "))");
  line("");
  // Every function is declared before the method table names it.
  for (const tMember& m : d.members) {
    if (m.kind == 1) line("static void " + m.written + "();");
    // An instance's method of its own name is left out because it becomes the constructor, which
    // the header declares as not static.
    if (m.kind == 2 && !(base && sameword(m.written, n))) line("static int " + m.written + "();");
  }
  for (const tMember& m : d.members) {
    // After the first statement that cannot be written the remaining members are skipped, and the
    // check after the loop returns before either file is committed.
    if (lst.stop > 0) break;
    if (m.kind == 0) continue;
    line("");
    if (m.kind == 1) {
      genfunction(m.written, n, m.e);
    } else if (m.kind == 2 && base && sameword(m.written, n)) {
      line("#ifdef FPROTOTYPE");
      line("static int (*JmpTable[JMPcount])(void* data) = {");
      line("#else");
      line("static int (*JmpTable[JMPcount])() = {");
      line("#endif");
      // The slots follow the order of the base's methods, not that of the dataset. With base
      // methods Draw, Press and Close and a dataset defining only Close and Press, the table is
      // NULL, Press, Close. C sets the slots left over up to JMPcount to null.
      std::vector<std::string> methods;
      for (const tMember& b : base->members)
        if (b.kind == 2) methods.push_back(b.written);
      // An empty initialiser is no C17: a base without methods gets one NULL.
      if (methods.empty()) line("NULL", 1);
      for (size_t i = 0; i < methods.size(); ++i) {
        std::string entry = "NULL";
        for (const tMember& o : d.members)
          if (o.kind == 2 && sameword(o.written, methods[i])) entry = o.written;
        lstindent(1);
        lstputs((entry + (i + 1 < methods.size() ? "," : "")).c_str());
        while (lst.length < 20) lstputc(' ');
        lstputs(("/* JMP" + methods[i] + " */").c_str());
        lstflush();
      }
      line("};");
      // The table comes first because the constructor's body names JmpTable.
      genconstructor(d, base);
      jw.stringspace = genlocals(m.e, 3) != 0;
      statements(m.e);
      // The constructor answers the length of its property bytes as the block states it, or 0
      // without a block.
      line("return " + std::to_string(d.hasprops ? d.proplength : 0) + ";", 1);
      line("}");
    } else if (m.kind == 2) {
      method(m.written, n, m.e);
    }
  }
  const bool cfailed = lst.writefailed;
  lst.out = nullptr;
  // This check must come before the commit, so that a partly translated dataset never replaces
  // files from an earlier run.
  if (lst.stop > 0) return fail(lst.stop, n + ": a statement of a procedure or method has no C form");
  if (!tOutFile::commitpair(h, hfailed, c, cfailed)) return fail(kWriteFileFailed, stem + ": the files cannot be written");
  return 0;
}

// Sets up the listing line for one write and restores what it changed.
struct tWriteScope {
  int32_t keepcase = 0;
  tWriteScope(int32_t mode, int32_t level) {
    lstreset();
    lst.mode = mode;
    lst.width = sessionstate().out.pagewidth > 0 ? sessionstate().out.pagewidth : 80;
    lst.moduleslot = level;
    keepcase = sessionstate().lowernames;
    sessionstate().lowernames = 1;
  }
  // Runs on early returns too, so lst.out does not keep pointing at a file that has gone out of
  // scope.
  ~tWriteScope() {
    sessionstate().lowernames = keepcase;
    lst.out = nullptr;
    lst.thisobject = lst.secondobject = 0;
    lstreset();
  }
};

}  // namespace

int32_t gendataset(uint32_t handle, const std::string& folder, std::string* why) {
  if (!curwork || !cursession || !curmodules) {
    if (why) *why = "no session";
    return kGenNoObject;
  }
  tDataset d, b;
  if (int32_t m = readdataset(handle, d, why)) return m;
  // Base and dataset are both read before any file is opened. Only the direct base is read, since
  // the structure and the table need no more than its name and methods.
  if (d.base)
    if (int32_t m = readdataset(d.base, b, why)) return m;
  tWriteScope scope(4, d.level);
  lst.thisobject = handle;
  lst.secondobject = d.base;
  return genshapefiles(folder, d, d.base ? &b : nullptr, why);
}

int32_t writedatasetfile(uint32_t handle, int32_t mode, const std::string& folder, std::string* why) {
  tDataset d;
  if (int32_t m = readdataset(handle, d, why)) return m;
  const std::string target = (folder.empty() ? "" : folder + "/") + d.name + (mode == 2 ? ".glm" : ".cod");
  tWriteScope scope(mode, d.level);
  tOutFile f;
  if (!f.open(target)) {
    if (why) *why = target + ": the file cannot be created";
    return kWriteFileFailed;
  }
  lst.out = f.f;
  if (int32_t m = writedataset(handle, why)) return m;
  line("END " + d.name);
  // Taken off the listing line before the commit, so no later output can reach the file.
  lst.out = nullptr;
  if (lst.stop > 0) {
    if (why) *why = target + ": written up to where a line could not be";
    return lst.stop;
  }
  if (!f.commit(lst.writefailed)) {
    if (why) *why = target + ": the file cannot be written";
    return kWriteFileFailed;
  }
  return 0;
}

int32_t writeobjfile(int32_t ref, int32_t mode, int32_t kind, std::string* why, const std::string& folder) {
  auto fail = [&](int32_t n, const std::string& text) {
    if (why) *why = text;
    return n;
  };
  if (!curwork || !cursession) return fail(kGenNoObject, "no session");
  if (kind == 2) {
    const int32_t e = ref;
    if (!isprocedure(e)) return fail(kGenNoObject, "no procedure of that reference");
    const std::string name = entryname(e);
    const std::string target =
        (folder.empty() ? "" : folder + "/") + name + (mode == 4 ? ".c" : mode == 2 ? ".glm" : ".cod");
    // Names are resolved on the current module level, or on level 0 when none is current.
    tWriteScope scope(mode, curmodules && modulestate().current >= 0 ? modulestate().current : 0);
    tOutFile f;
    if (!f.open(target)) return fail(kWriteFileFailed, target + ": the file cannot be created");
    lst.out = f.f;
    genpreamble();
    genfunction(name, "", e);
    lst.out = nullptr;
    if (lst.stop > 0) return fail(lst.stop, target + ": a statement has no written form");
    if (!f.commit(lst.writefailed)) return fail(kWriteFileFailed, target + ": the file cannot be written");
    return 0;
  }
  // A dataset: the name-list record whose directory entry the reference gives.
  const int32_t level = ref >> 14, entry = ref & 0x3fff;
  if (!curmodules || level < 0 || level >= kModuleLevels || !modulestate().level[level].loaded())
    return fail(kGenNoObject, "no module level " + std::to_string(level));
  uint32_t handle = 0;
  if (!eachname(modulestate().level[level], kHeadDatasets, [&](const tNameRecord& r) {
        // The reference holds a directory entry but the readers want a handle, so the entry is
        // looked up. Entry 40 on level 1 arrives as 16424; if its value bytes lie at offset 6, the
        // handle is 16390. That offset is never 0, so 0 can mean "not found".
        if (r.entry == entry) handle = uint32_t(level) << 14 | uint32_t(r.value);
        return handle == 0;
      }))
    return fail(kGenBadRecord, "the datasets name list of level " + std::to_string(level) + " runs past its end");
  if (!handle) return fail(kGenNoObject, "no dataset has directory entry " + std::to_string(entry) + " on level " + std::to_string(level));
  // A dataset's properties and members lie in the areas of the session
  // that compiled its level: a command window asking for one of the main
  // program's reads the main session's.
  tWorkState* keep = curwork;
  if (level == 0 && sessions.current && sessions.current->slot != 0 && sessions.main.state)
    curwork = &sessions.main.state->work;
  const int32_t n = mode == 4 ? gendataset(handle, folder, why) : writedatasetfile(handle, mode, folder, why);
  // The caller's work area must come back on success and failure alike, so no return may be placed
  // between the switch and this line.
  curwork = keep;
  return n;
}

void installobjhooks() {
  // No folder or text is passed on, so files go to the current folder and a failure shows as its
  // message number only.
  exprhooks.writeobjfile = [](int32_t a, int32_t b, int32_t kind) {
    if (int32_t m = writeobjfile(a, b, kind)) setmsg(m);
  };
}

}  // namespace vendrika
