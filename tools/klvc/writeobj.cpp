/*
 * Opens a program in a headless session and writes one named object of it as source text. The name
 * is looked up among the datasets first and only then along the chain of procedures, so a dataset
 * hides a procedure of the same name. The session and the temporary directory are released before
 * the result is reported.
 */
#include "tools/klvc/writeobj.h"

#include <cctype>
#include <filesystem>

#include "compiler/lexer.h"
#include "compiler/modarea.h"
#include "devtools/cgen.h"
#include "interp/workarea.h"
#include "tools/klvc/resources.h"

namespace vendrika {

bool klvcwriteobject(const std::string& file, const std::string& name, const std::string& dir, bool text,
                     std::string* error) {
  tHeadless h;
  std::string tmpdir;
  if (!klvcopen(file, h, &tmpdir, error)) {
    if (!tmpdir.empty()) std::filesystem::remove_all(tmpdir);
    return false;
  }
  modulestate().current = 0;
  int32_t n = 0;
  std::string why;
  if (const uint32_t handle = findresource(kHeadDatasets, name)) {
    n = text ? writedatasetfile(handle, 2, dir, &why) : gendataset(handle, dir, &why);
  } else {
    // A procedure of the program's chain by its name.
    auto lower = [](std::string s) {
      // The cast keeps bytes above 127 in the range that tolower accepts.
      for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
      return s;
    };
    int32_t e = workstate().codearea.at(14);
    for (int32_t guard = 0; e > 1 && guard < workstate().dictionary.words; ++guard) {
      char t[16];
      const int32_t k = codename(t, uint32_t(workstate().dictionary.at(e - 1)));
      if (lower(std::string(t, size_t(k > 0 ? k : 0))) == lower(name)) break;
      // A link has to lead to a higher position. One that points back or to itself becomes 0, so a
      // looping chain ends as a name not found.
      const int32_t next = workstate().dictionary.at(e);
      e = next > e ? next : 0;
    }
    if (e > 0) n = writeobjfile(e, text ? 2 : 4, 2, &why, dir);
    else n = kGenNoObject, why = "no dataset or procedure is named " + name;
  }
  headlessfree(h);
  if (!tmpdir.empty()) std::filesystem::remove_all(tmpdir);
  if (n) *error = why + " (message " + std::to_string(n) + ")";
  return n == 0;
}

}  // namespace vendrika
