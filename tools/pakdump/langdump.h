// Writes a language description back as its readable source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vendrika {

// Writes header.txt, messages.txt, iostatus.txt, texts.txt, prompts.txt,
// statements.txt and grammars.txt into outdir (which must exist). The
// operation lengths are not written: the generator takes them from ops.def.
bool pakdumpdir(const std::vector<uint8_t>& stream, const std::string& outdir, std::string* why);

}  // namespace vendrika
