#pragma once
// Document metadata: one calendar value written both as the Info dictionary's dates and as the
// XMP packet's, and the XMP packet itself, so that the two always agree.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::pdf::writer {

// A UTC calendar instant.
struct DateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    // Seconds since 1970-01-01 00:00:00 UTC in the proleptic Gregorian calendar; seconds before
    // 1970 count back from midnight. The year is clamped to 0..9999.
    static DateTime from_unix(std::int64_t seconds);
    // "D:20261217093000+00'00'"
    std::string pdf() const;
    // "2026-12-17T09:30:00+00:00"
    std::string xmp() const;
    bool operator==(const DateTime&) const = default;
};

struct Metadata {
    std::optional<std::string> title;  // not written when absent or empty
    std::vector<std::string> authors;  // Info /Author holds them joined by ", "
    std::optional<std::string> creator;
    std::optional<std::string> producer;
    std::optional<DateTime> date;  // creation and modification date
};

// What the XMP packet says beyond the metadata.
struct XmpFlags {
    bool pdfa2b = false;         // pdfaid:part 2, pdfaid:conformance B
    bool trapped_false = false;  // pdf:Trapped False (PDF/X-4 files carry /Trapped/False in Info)
    std::string document_id;     // "uuid:..."
    std::string instance_id;     // "uuid:..."
};

// The metadata texts as both Info and XMP will hold them: valid UTF-8, control characters other
// than tab, line feed and carriage return replaced by U+FFFD (XML cannot hold them).
Metadata clean(Metadata meta);

// The XMP packet (UTF-8, predefined schemas only). It holds "</rdf:RDF>" once, where later
// passes add their own descriptions.
std::string xmp_packet(const Metadata& meta, const XmpFlags& flags);

}  // namespace brivane::pdf::writer
