#pragma once
// The export's warnings are the format layer's: an English template and the values that fill it
// ("{}: can't read the placed PDF", {"b.pdf"}), kept beside the text the export lists.

#include <string>
#include <vector>

#include "pkg/warning.h"

namespace brivane::pdf {

using Warning = pkg::Warning;
using pkg::warning;

// The warnings of `from` whose texts are among `texts`, each once, in the order of `texts`.
std::vector<Warning> templates_of(const std::vector<std::string>& texts, const std::vector<Warning>& from);

}  // namespace brivane::pdf
