/*
 * Converts Unix seconds to calendar fields, prints them in PDF and XMP form, and builds the XMP
 * packet as one string. Texts are meant to pass through clean before xmp_packet, which escapes
 * markup but does not replace control characters or broken UTF-8. Both date formats read the same
 * DateTime fields, so they cannot disagree.
 */
#include "pdf/writer/metadata.h"

#include <algorithm>

#include <fmt/format.h>

#include "json/utf8.h"

namespace brivane::pdf::writer {

namespace {

// Rounds down where C++ division rounds towards zero: -1 / 86400 is 0 with remainder -1, the signs
// differ, and the result becomes -1, the day before 1970. The divisor must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::string clean_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = json::utf8::next(s, i);
        // Besides the low control characters this replaces DEL, the range 0x80 to 0x9F and the two
        // noncharacters U+FFFE and U+FFFF. A broken sequence becomes U+FFFD too, so text is marked
        // rather than dropped.
        if (cp == json::utf8::INVALID || (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') ||
            (cp >= 0x7F && cp <= 0x9F) || cp == 0xFFFE || cp == 0xFFFF)
            cp = 0xFFFD;
        json::utf8::append(out, cp);
    }
    return out;
}

// Working byte by byte is fine for UTF-8, as these ASCII characters never occur inside a longer
// sequence. Quotes are left alone, so the result suits element content but not attribute values.
void xml_escape(std::string& out, std::string_view s) {
    for (char c : s) {
        switch (c) {
            case '&': out.append("&amp;"); break;
            case '<': out.append("&lt;"); break;
            case '>': out.append("&gt;"); break;
            // An XML parser turns a raw carriage return into a line feed, so only a character
            // reference brings it through unchanged.
            case '\r': out.append("&#xD;"); break;
            default: out.push_back(c);
        }
    }
}

}  // namespace

DateTime DateTime::from_unix(std::int64_t seconds) {
    const std::int64_t days = floor_div(seconds, 86400);
    // The second modulo lifts negative remainders into 0..86399: -1 gives 86399, which with day -1
    // is 1969-12-31 23:59:59.
    const std::int64_t sod = (seconds % 86400 + 86400) % 86400;
    // Civil date from a day count (proleptic Gregorian, eras of 400 years).
    const std::int64_t z = days + 719468;
    // The shifted count starts at 0000-03-01, so the leap day is the last day of a year. An era is
    // 400 years or 146097 days. For second 0, z = 719468, era = 4 and doe = 135080.
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365, which gives a year of 0 to 399 in the era;
    // here 369, with doy = 306.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March = 0, using the 153 days that each run of five months takes. Day 306
    // gives mp = 10 and d = 1, which is 1 January.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next civil year: 369 + 1600 + 1 = 1970.
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    DateTime t;
    // Only the year can really be out of range; the clamp keeps it to the four digits both formats
    // need.
    t.year = static_cast<int>(std::clamp<std::int64_t>(y, 0, 9999));
    t.month = static_cast<int>(std::clamp<std::int64_t>(m, 1, 12));
    t.day = static_cast<int>(std::clamp<std::int64_t>(d, 1, 31));
    t.hour = static_cast<int>(std::clamp<std::int64_t>(sod / 3600, 0, 23));
    t.minute = static_cast<int>(sod / 60 % 60);
    t.second = static_cast<int>(sod % 60);
    return t;
}

std::string DateTime::pdf() const {
    return fmt::format("D:{:04}{:02}{:02}{:02}{:02}{:02}+00'00'", year, month, day, hour, minute, second);
}

std::string DateTime::xmp() const {
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}+00:00", year, month, day, hour, minute, second);
}

// Absent fields stay absent, and the date is left as it is.
Metadata clean(Metadata meta) {
    if (meta.title) meta.title = clean_text(*meta.title);
    for (auto& a : meta.authors) a = clean_text(a);
    if (meta.creator) meta.creator = clean_text(*meta.creator);
    if (meta.producer) meta.producer = clean_text(*meta.producer);
    return meta;
}

std::string xmp_packet(const Metadata& meta, const XmpFlags& flags) {
    std::string x;
    x.reserve(2048);
    // Escapes the value but not the tag, so tags have to be fixed names.
    auto element = [&](std::string_view tag, std::string_view value) {
        fmt::format_to(std::back_inserter(x), "<{}>", tag);
        xml_escape(x, value);
        fmt::format_to(std::back_inserter(x), "</{}>\n", tag);
    };
    auto open = [&](std::string_view prefix, std::string_view ns) {
        fmt::format_to(std::back_inserter(x), "<rdf:Description rdf:about=\"\" xmlns:{}=\"{}\">\n", prefix, ns);
    };
    const std::string_view close = "</rdf:Description>\n";

    x.append("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n");
    x.append("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n");
    x.append("<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n");

    open("dc", "http://purl.org/dc/elements/1.1/");
    element("dc:format", "application/pdf");
    if (meta.title && !meta.title->empty()) {
        x.append("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">");
        xml_escape(x, *meta.title);
        x.append("</rdf:li></rdf:Alt></dc:title>\n");
    }
    // A sequence, so the authors keep their order; without authors the element is left out.
    if (!meta.authors.empty()) {
        x.append("<dc:creator><rdf:Seq>");
        for (const auto& a : meta.authors) {
            x.append("<rdf:li>");
            xml_escape(x, a);
            x.append("</rdf:li>");
        }
        x.append("</rdf:Seq></dc:creator>\n");
    }
    x.append(close);

    open("xmp", "http://ns.adobe.com/xap/1.0/");
    if (meta.creator) element("xmp:CreatorTool", *meta.creator);
    if (meta.date) {
        // One string for all three dates, so they are equal to the second.
        const std::string d = meta.date->xmp();
        element("xmp:CreateDate", d);
        element("xmp:ModifyDate", d);
        element("xmp:MetadataDate", d);
    }
    x.append(close);

    open("pdf", "http://ns.adobe.com/pdf/1.3/");
    if (meta.producer) element("pdf:Producer", *meta.producer);
    if (flags.trapped_false) element("pdf:Trapped", "False");
    x.append(close);

    open("xmpMM", "http://ns.adobe.com/xap/1.0/mm/");
    element("xmpMM:DocumentID", flags.document_id);
    element("xmpMM:InstanceID", flags.instance_id);
    element("xmpMM:VersionID", "1");
    element("xmpMM:RenditionClass", "default");
    x.append(close);

    if (flags.pdfa2b) {
        open("pdfaid", "http://www.aiim.org/pdfa/ns/id/");
        element("pdfaid:part", "2");
        element("pdfaid:conformance", "B");
        x.append(close);
    }

    // Escaping turns each < in a text into an entity, so no title or author can add a second
    // closing RDF tag.
    x.append("</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>");
    return x;
}

}  // namespace brivane::pdf::writer
