#pragma once
// Excel workbooks (.xlsx): one worksheet as a story holding one table, or as data-merge records
// (a header row of field names, then one record per row). A placed sheet's numbers read as the
// sheet shows them (its number formats), in the marks of the document's language; records keep
// the stored values. No other formatting and no formulas are read.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/language.h"
#include "textimport/docx.h"
#include "textimport/import.h"

namespace brivane::textimport::xlsx {

// The first worksheet as a table of at most 1000 columns and 100000 / columns rows, its numbers
// written in their cells' number formats with `marks`.
std::expected<Imported, ImportError> import(std::string_view bytes, const doc::NumberMarks& marks = {});

// The rows of the worksheet named `sheet` (the first one when none): row 0 holds the field
// names; at most 200 of them and 100000 data rows.
std::expected<std::vector<std::vector<std::string>>, ImportError> records(std::string_view bytes,
                                                                           std::optional<std::string_view> sheet = {});

// The text of one cell element `c`: shared strings, inline strings, booleans as TRUE and FALSE,
// numbers in plain decimal (dates as their serial numbers), anything else as written.
std::string value(const docx::El& c, const std::vector<std::string>& shared);

// Number `value` as number format `code` writes it (a cell's format code; "General" for none),
// in the language of `marks`: digits, decimals, percent, thousands, literal text, a negative (and
// zero) section of its own, fractions ("# ?/?"), powers of ten ("0.00E+00"), and dates and times
// (the serial counted from 1900, or from 1904 with `date1904`; month and day names and AM/PM in
// the language's words; a serial outside the days a sheet can show keeps its number). Text
// sections and General give the stored number's own text, its point the decimal mark.
std::string formatted(double value, std::string_view code, const doc::NumberMarks& marks, bool date1904 = false);

// The code of a built-in number format (styles.xml's numFmtId); empty for an id without one.
// The short date (14, and 22 with a time) is the language's of `marks`.
std::string_view builtin_format(std::uint32_t id, const doc::NumberMarks& marks = {});

// "B7" to (row 6, column 1), both from 0; none for what is not a cell reference.
std::optional<std::pair<std::uint64_t, std::uint64_t>> cell_ref(std::string_view text);

// The part name of the chosen worksheet from the workbook and its relationships: the first
// sheet, or the first named exactly `sheet`; none when it cannot be found.
std::optional<std::string> sheet_target(const docx::El* workbook, const docx::El* relationships,
                                        std::optional<std::string_view> sheet = {});

// The most columns and rows a placed sheet keeps, and the bounds of data-merge records.
inline constexpr std::uint64_t PLACED_COLUMNS = 1000;
inline constexpr std::uint64_t PLACED_CELLS = 100000;
inline constexpr std::uint64_t RECORD_FIELDS = 200;
inline constexpr std::uint64_t RECORD_ROWS = 100000;

}  // namespace brivane::textimport::xlsx
