#pragma once
// Small documents for the writer's tests, tiny pictures in the formats the writer meets, and
// the outside checkers (xmllint, epubcheck, html5lib, zipinfo) run on what it writes.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "geom/shapes.h"
#include "images/png_out.h"

namespace helpers {

namespace d = brivane::doc;

inline d::Document document(std::uint64_t pages = 1, std::string title = "Book") {
    d::NewDocument settings;
    settings.name = std::move(title);
    settings.pages = pages;
    settings.facingPages = false;
    return d::Document::new_(settings);
}

// A text frame on spread `spread` holding `text`, every paragraph in `style`.
inline std::pair<d::ItemId, d::StoryId> text(d::Document& doc, brivane::geom::Rect rect, std::string_view text,
                                             std::string style = "[Basic Paragraph]", std::uint64_t spread = 0) {
    d::ParaFormat format;
    format.style = std::move(style);
    auto made = doc.add_text_frame(d::SpreadRef::doc(spread), rect, doc.layers.front().id, text, format);
    EXPECT_TRUE(made.has_value());
    return *made;
}

inline d::Story& story(d::Document& doc, d::StoryId id) { return *doc.story_mut(id); }

// An asset of `bytes` under a fresh id.
inline d::AssetId asset(d::Document& doc, std::vector<std::uint8_t> bytes, std::string mime, std::string name) {
    auto a = std::make_shared<d::Asset>();
    a->id = d::AssetId{++doc.nextId};
    a->name = std::move(name);
    a->mime = std::move(mime);
    a->bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    const d::AssetId id = a->id;
    doc.assets[id] = std::move(a);
    return id;
}

// A graphic frame showing the asset, on top of spread `spread`.
inline d::ItemId graphic(d::Document& doc, brivane::geom::Rect rect, d::AssetId asset_id, std::uint64_t spread = 0) {
    d::Item item = d::Item::new_(d::ItemId{++doc.nextId}, doc.layers.front().id, d::Shape::Rectangle,
                                 brivane::geom::shapes::rectangle(rect));
    d::Graphic g;
    g.asset = asset_id;
    g.size = {rect.width(), rect.height()};
    item.content = std::move(g);
    const d::ItemId id = item.id;
    d::make_mut(doc.spreads.mut(spread)).items.push_back(std::make_shared<d::Item>(std::move(item)));
    return id;
}

inline std::vector<std::uint8_t> png(std::uint32_t w = 2, std::uint32_t h = 2) {
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4, 0x80);
    return *brivane::images::encode_png(rgba, w, h);
}

// An uncompressed 2 × 1 RGB TIFF, little-endian.
inline std::vector<std::uint8_t> tiff() {
    std::vector<std::uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](std::uint16_t v) {
        out.push_back(v & 0xFF);
        out.push_back(v >> 8);
    };
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
    };
    const std::uint16_t entries = 9;
    const std::uint32_t after = 8 + 2 + entries * 12 + 4;  // bits per sample, then the pixels
    u16(entries);
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        u16(tag);
        u16(type);
        u32(count);
        if (type == 3 && count == 1) {
            u16(static_cast<std::uint16_t>(value));
            u16(0);
        } else {
            u32(value);
        }
    };
    entry(256, 3, 1, 2);          // width
    entry(257, 3, 1, 1);          // height
    entry(258, 3, 3, after);      // bits per sample: 8, 8, 8
    entry(259, 3, 1, 1);          // no compression
    entry(262, 3, 1, 2);          // RGB
    entry(273, 4, 1, after + 6);  // strip offset
    entry(277, 3, 1, 3);          // samples per pixel
    entry(278, 3, 1, 1);          // rows per strip
    entry(279, 4, 1, 6);          // strip bytes
    u32(0);
    u16(8), u16(8), u16(8);
    for (std::uint8_t b : {255, 0, 0, 0, 0, 255}) out.push_back(b);
    return out;
}

inline std::string temp_path(std::string_view name) {
    return ::testing::TempDir() + "epub_" + std::to_string(::getpid()) + "_" + std::string(name);
}

inline void write(const std::string& path, std::string_view bytes) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}
inline void write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    write(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// What the command prints (standard output and error); its exit status in `status`.
inline std::string run(const std::string& command, int& status) {
    std::string said;
    if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) said.append(buf, n);
        status = ::pclose(p);
    } else {
        status = -1;
    }
    return said;
}

// xmllint's complaint about the text, empty when it is well-formed.
inline std::string lint(std::string_view xml) {
    const std::string path = temp_path("lint.xml");
    write(path, xml);
    int status = 0;
    std::string said = run("xmllint --noout '" + path + "'", status);
    std::remove(path.c_str());
    return status == 0 ? std::string() : "xmllint: " + said;
}

inline constexpr const char* EPUBCHECK_JAR = "/usr/share/java/epubcheck.jar";

// epubcheck's report on the package, empty when it finds no error and no fatal error.
inline std::string epubcheck(const std::vector<std::uint8_t>& package) {
    const std::string path = temp_path("check.epub");
    write(path, package);
    int status = 0;
    // The JVM's quick compiler alone, one compiler thread and the serial collector: the same check
    // for about a quarter of the processor time of the JVM's defaults.
    std::string said = run(std::string("java -XX:TieredStopAtLevel=1 -XX:CICompilerCount=1 -XX:+UseSerialGC -jar ") +
                               EPUBCHECK_JAR + " '" + path + "'",
                           status);
    std::remove(path.c_str());
    return status == 0 ? std::string() : said;
}

// The Python with html5lib: Debian's own.
inline std::string python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// html5lib's complaint about the page in strict mode, empty when it parses cleanly.
inline std::string html5_strict(const std::string& path) {
    int status = 0;
    std::string said = run(python() +
                               " -c 'import sys, html5lib; html5lib.HTMLParser(strict=True).parse(open(sys.argv[1], "
                               "\"rb\"))' '" +
                               path + "'",
                           status);
    return status == 0 ? std::string() : said;
}

}  // namespace helpers
