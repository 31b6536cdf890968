#pragma once
// Printing through the system's print spooler (CUPS's `lp` and `lpstat`): the PDF of the active
// document goes into a private folder of this process and is handed to `lp` by argument list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error.h"
#include "json/value.h"

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::print {

// The print file's name: "brivane-print-{pid}-{title}.pdf" with every "/" and "\" of the title
// made "_", NUL bytes dropped, and the title cut at a character boundary so that the name fits
// a file name's limit (NAME_MAX bytes).
std::string file_name(std::uint64_t pid, std::string_view title);

// What `lpstat` with the one argument writes to its standard output (bytes that are not UTF-8
// replaced by U+FFFD); empty when it cannot be started or does not answer in time.
std::string printers(std::string_view argument);

// The printer names in the output of `lpstat -e`: each line trimmed, blank lines dropped.
std::vector<std::string> printer_names(std::string_view lpstat_e);
// The default printer in the output of `lpstat -d`: the text after the last ":", trimmed; none
// when it is empty or says "no system default".
std::optional<std::string> default_printer(std::string_view lpstat_d);

// `file.printers`: {"printers": [names], "default": name or null}.
EngineResult<json::Value> list(Session& session, const json::Value& params);
// `file.print`: {printer, copies, pages, command, bytes}; `dryRun` answers without writing or
// spooling.
EngineResult<json::Value> print(Session& session, const json::Value& params);

}  // namespace brivane::engine::cmd::print
