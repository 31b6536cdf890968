/*
 * Reads and writes the interface state as JSON: to_text and to_value walk the field lists the
 * records declare, and from_bytes goes back through the strict reader. List fields of pairs are
 * sent by those lists to PairsCodec, whose templates serve scripts and floating panels alike. The
 * codecs of the three record types are compiled here once, at the end.
 */
#include "ui/ui_state.h"

#include "json/record.h"

namespace brivane::ui {

// Has to stand complete above the instantiations at the end, since the header only declares it and
// the codecs compiled there call its templates.
struct PairsCodec {
    // One pair: an array of exactly two elements, read in order, so that a wrong element is
    // reported before a wrong length.
    template <class A, class B>
    static json::Status read_pair(const json::Value& v, std::pair<A, B>& out, json::ReadMode m) {
        static constexpr std::string_view expected = "a tuple of size 2";
        if (!v.is_array()) return std::unexpected(json::invalid_type(v, expected));
        std::pair<A, B> read{};
        const size_t n = v.size();
        if (n > 0)
            if (auto st = json::Codec<A>::read(v[0], read.first, m); !st) return st;
        if (n > 1)
            if (auto st = json::Codec<B>::read(v[1], read.second, m); !st) return st;
        if (n < 2) return std::unexpected(json::invalid_length(n, expected));
        if (n > 2) return std::unexpected(json::invalid_length(n, "fewer elements in array"));
        // Handed over only now, so a refused pair leaves `out` as it was. [7] for a script fails
        // on the type of 7, not on the length 1.
        out = std::move(read);
        return {};
    }

    template <class A, class B>
    static json::Status read(const json::Value& v, std::vector<std::pair<A, B>>& out, json::ReadMode m) {
        if (!v.is_array()) return std::unexpected(json::invalid_type(v, "a sequence"));
        std::vector<std::pair<A, B>> read;
        read.reserve(v.size());
        for (const json::Value& e : v) {
            read.emplace_back();
            if (auto st = read_pair(e, read.back(), m); !st) return st;
        }
        // Replaces the old list only once each pair has been read; one bad pair refuses the whole
        // list.
        out = std::move(read);
        return {};
    }

    template <class A, class B>
    static void write(const std::vector<std::pair<A, B>>& v, json::Sink& s) {
        s.begin_array();
        for (const auto& [a, b] : v) {
            s.begin_array();
            json::Codec<A>::write(a, s);
            json::Codec<B>::write(b, s);
            s.end_array();
        }
        s.end_array();
    }
};

std::vector<Script> default_scripts() {
    return {
        {"Number the pages",
         "# A page-number frame at the bottom of the current page.\n"
         "frame.create {\"rect\": [288, 740, 324, 760], \"content\": \"text\", \"text\": \"\"}\n"
         "text.select {\"story\": \"$0.story\", \"anchor\": 0, \"focus\": 0}\n"
         "text.insert {\"text\": \"\\ue000\", \"raw\": true}"},
        {"Two-column grid",
         "# Four text frames in a 2 \xC3\x97 2 grid.\n"
         "frame.grid {\"rect\": [36, 36, 576, 756], \"cols\": 2, \"rows\": 2, \"gutter\": 12}"},
    };
}

std::string UiState::to_text() const {
    json::TextSink sink(json::TextSink::Style::pretty);
    json::write_to(*this, sink);
    return std::move(sink).take_text();
}

json::Value UiState::to_value() const { return json::to_value(*this); }

json::Result<UiState> UiState::from_bytes(std::string_view bytes) { return json::from_text_strict<UiState>(bytes); }

}  // namespace brivane::ui

namespace brivane::json {

// The header's extern declarations keep other units from compiling these codecs themselves, so a
// type named there needs its line here to link.
template struct Codec<ui::SavedWorkspace>;
template struct Codec<ui::PrinterProfile>;
template struct Codec<ui::UiState>;

}  // namespace brivane::json
