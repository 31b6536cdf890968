#pragma once
// Faces shared by the compose tests: the compiled-in serif, DejaVu Sans from the system, and the
// font library's test fixtures.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fonts/fontdb.h"

namespace compose_test {

inline std::shared_ptr<brivane::fonts::FontFace> face_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                     std::istreambuf_iterator<char>());
    using namespace brivane::fonts;
    return make_face(FontBytes::shared(bytes), FontSource::builtin(), 0, "Fixture", "Regular", {});
}

inline const std::shared_ptr<brivane::fonts::FontFace>& serif() {
    static auto face = face_file(std::string(BRIVANE_SOURCE_DIR) + "/libs/fonts/data/SourceSerif4-Regular.ttf");
    return face;
}

inline const std::shared_ptr<brivane::fonts::FontFace>& dejavu() {
    static auto face = face_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return face;
}

inline std::shared_ptr<brivane::fonts::FontFace> fonts_fixture(const std::string& name) {
    return face_file(std::string(BRIVANE_SOURCE_DIR) + "/libs/fonts/tests/data/" + name);
}

inline std::shared_ptr<brivane::fonts::FontFace> compose_fixture(const std::string& name) {
    return face_file(std::string(BRIVANE_TEST_DATA) + "/fonts/" + name);
}

// A database of the compiled-in faces and DejaVu Sans, with the fixture font folder (Hangul, kanji,
// kana and U+FE45) as a document's fonts, and one without the folder.
struct FixtureFonts {
    brivane::fonts::FontDb db = brivane::fonts::FontDb::with_font_dirs({"/usr/share/fonts/truetype/dejavu"});
    std::uint32_t scope = db.load_document_fonts(std::string(BRIVANE_TEST_DATA) + "/fonts").scope;
    brivane::fonts::ScopedFonts with_fixture() { return db.scoped(scope); }
    brivane::fonts::ScopedFonts without_fixture() { return db.scoped(0); }
};

inline FixtureFonts& fixture_fonts() {
    static FixtureFonts* fonts = new FixtureFonts();
    return *fonts;
}

}  // namespace compose_test
