// One part of an Excel workbook: the first byte picks the part (the sheet, the shared strings or
// the styles with their number formats), the rest is its text; the workbook, its relationships
// and the other parts are fixed. Both the placed table (in French marks) and the data-merge
// records are read: no crash, a consistent story, records no wider than their bounds allow, and
// failures that say what went wrong. The text is also a number format code, written out (dates
// and times too). A third bit of the first byte counts the workbook's dates from 1904.

#include <cstdint>
#include <string>
#include <string_view>

#include "doc/language.h"
#include "fuzz/check.h"
#include "json/utf8.h"
#include "pkg/zip.h"
#include "textimport/xlsx.h"

namespace fuzz_xlsx_sheet {

using brivane::fuzz::check;
namespace xlsx = brivane::textimport::xlsx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool sheet = (data[0] & 1) == 0;
    const bool styles = !sheet && (data[0] & 2) != 0;
    const bool date1904 = (data[0] & 4) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const brivane::doc::NumberMarks french = brivane::doc::number_marks("fr-FR");
    for (const double v : {-1234.5, 0.0, 0.125, 60.0, 46388.999995, 2958465.9999999, 1e300}) {
        const std::string shown = xlsx::formatted(v, text, french, date1904);
        // A code read from the styles is UTF-8 (the XML reader sees to it): so is what it writes.
        if (brivane::json::utf8::valid(text))
            check(brivane::json::utf8::valid(shown), "a formatted number that is not UTF-8", shown);
    }
    brivane::pkg::ZipWriter writer(brivane::pkg::ZipWriter::Options{brivane::pkg::ZipWriter::EPOCH, 1});
    writer.add_owned("xl/workbook.xml",
                     date1904 ? "<workbook><workbookPr date1904=\"1\"/><sheets><sheet name=\"S\" r:id=\"rId1\" "
                                "xmlns:r=\"r\"/></sheets></workbook>"
                              : "<workbook><sheets><sheet name=\"S\" r:id=\"rId1\" xmlns:r=\"r\"/></sheets></workbook>",
                     brivane::pkg::ZipWriter::Method::Deflate);
    writer.add_owned("xl/_rels/workbook.xml.rels",
                     "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>",
                     brivane::pkg::ZipWriter::Method::Deflate);
    writer.add_owned("xl/worksheets/sheet1.xml",
                     sheet ? text
                           : "<worksheet><sheetData><row><c r=\"A1\" t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row>"
                             "<row><c r=\"B3\" s=\"1\"><v>2.5</v></c><c s=\"2\"><v>-0.125</v></c>"
                             "<c s=\"3\"><v>46388.75</v></c><c s=\"4\"><v>0</v></c></row></sheetData>"
                             "</worksheet>",
                     brivane::pkg::ZipWriter::Method::Deflate);
    writer.add_owned("xl/sharedStrings.xml",
                     sheet || styles ? "<sst><si><t>a</t></si><si><t>b</t></si></sst>" : text,
                     brivane::pkg::ZipWriter::Method::Deflate);
    writer.add_owned("xl/styles.xml",
                     styles ? text
                            : "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"#,##0.00\"/>"
                              "<numFmt numFmtId=\"165\" formatCode=\"dddd d mmmm yyyy h:mm:ss.00 AM/PM\"/></numFmts>"
                              "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"10\"/>"
                              "<xf numFmtId=\"14\"/><xf numFmtId=\"165\"/></cellXfs>"
                              "</styleSheet>",
                     brivane::pkg::ZipWriter::Method::Deflate);
    auto bytes = writer.finish();
    check(bytes.has_value(), "the package was not written");
    const std::string_view package(reinterpret_cast<const char*>(bytes->data()), bytes->size());

    if (const auto placed = xlsx::import(package, french)) {
        const auto consistent = placed->story.check();
        check(consistent.has_value(), "an inconsistent story", consistent ? "" : consistent.error());
        check(placed->story.tables.size() == 1, "a placed sheet without exactly one table");
    } else {
        check(!placed.error().message().empty(), "an error without a message");
    }
    if (const auto rows = xlsx::records(package)) {
        check(!rows->empty(), "records without a header");
        const std::size_t width = rows->front().size();
        check(width >= 1 && width <= xlsx::RECORD_FIELDS, "a header outside the bounds");
        check(rows->size() <= xlsx::RECORD_ROWS + 1, "more records than the bound");
        for (const auto& row : *rows) {
            check(row.size() >= width, "a record shorter than the header");
            for (const auto& field : row) check(brivane::json::utf8::valid(field), "a field that is not UTF-8", field);
        }
    } else {
        check(!rows.error().message().empty(), "an error without a message");
    }
    return 0;
}

}  // namespace fuzz_xlsx_sheet
