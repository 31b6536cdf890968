/*
 * Implements the checks and defaults behind links, bookmarks, conditions and text ranges, and the
 * JSON forms of the resource records. address_refusal judges a whole address and returns the
 * message to show, or nothing when it accepts; lacks_host separately asks whether a web address
 * names a host. Hyperlink sources and destinations are variants, so their codecs are written by
 * hand around tables of variant names, while the plain records use the generic codec instantiated
 * at the end. The functions share no state and can be called in any order.
 */
#include "doc/resources.h"

#include <algorithm>

#include <fmt/format.h>

#include "doc/story.h"
#include "json/record.h"
#include "json/tagged.h"
#include "json/utf8.h"

namespace brivane::doc {

// The byte contents are compared last, so they are walked only when every other field agrees.
bool Asset::operator==(const Asset& o) const {
    const auto a = data(), b = o.data();
    return id == o.id && name == o.name && mime == o.mime && link == o.link && pixels == o.pixels && page == o.page &&
           std::ranges::equal(a, b);
}

// Order is tested on the raw offsets, so 90 to 80 is refused even in a text of 5 bytes, where both
// would clamp to 5. Offsets past the end are not an error: 3 to 99 in that text is cut to 3 to 5
// before char_start adjusts each end.
std::optional<TextRange> text_range(std::string_view text, std::uint64_t start, std::uint64_t end) {
    if (start > end) return std::nullopt;
    const auto clamp = [&](std::uint64_t at) {
        // The minimum is taken in 64 bits before narrowing, so a huge offset cannot wrap to a
        // small one where size_t is 32 bits.
        return json::utf8::char_start(text, static_cast<std::size_t>(std::min<std::uint64_t>(at, text.size())));
    };
    return TextRange{clamp(start), clamp(end)};
}

// Same rules as the overload for plain text, but each end goes through snap_position, which works
// on the story text itself.
std::optional<TextRange> text_range(const StoryText& text, std::uint64_t start, std::uint64_t end) {
    if (start > end) return std::nullopt;
    const auto clamp = [&](std::uint64_t at) {
        return snap_position(text, static_cast<std::size_t>(std::min<std::uint64_t>(at, text.size())));
    };
    return TextRange{clamp(start), clamp(end)};
}

std::optional<DocError> address_refusal(std::string_view address) {
    // This must come first, since front() and back() below are undefined on an empty view.
    if (address.empty()) return DocError::message("a link needs an address");
    const bool control = std::ranges::any_of(address, [](char c) {
        // Where char is signed, bytes of non-ASCII UTF-8 are negative and would pass for control
        // characters without this conversion.
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
    if (control || address.front() == ' ' || address.back() == ' ')
        return DocError::message("an address may not hold control characters or start or end with a space");
    const std::size_t colon = address.find(':');
    std::string scheme;
    // A colon counts as the end of a scheme only when no slash, question mark or hash precedes it.
    // "docs/a:b" therefore leaves the scheme empty, and the list below refuses it just as it
    // refuses an address without a colon. Lowercasing lets "HTTP:" match.
    if (colon != std::string_view::npos && address.substr(0, colon).find_first_of("/?#") == std::string_view::npos)
        scheme = json::utf8::ascii_lower(address.substr(0, colon));
    constexpr std::string_view allowed[] = {"http", "https", "mailto", "ftp"};
    if (std::ranges::find(allowed, scheme) == std::end(allowed))
        return DocError::message("a link takes only an http, https, mailto or ftp address, not {}",
                                 {std::string(address)});
    // From here on colon is a real position, because an address without one has already been
    // refused for its empty scheme.
    if (colon + 1 == address.size())
        return DocError::message("the address is missing after {}", {std::string(address)});
    const std::string_view rest = address.substr(colon + 1);
    if (scheme == "mailto") {
        // local@domain: one "@", a local part, and a domain of letters, digits, dots and hyphens
        // (or letters of other scripts); no scheme, path or second address hides in it.
        const std::string_view mail = rest.substr(0, rest.find('?'));
        // For "mailto:name@domain?subject=x" the part examined is "name@domain". Without an "@"
        // the whole text becomes the local part and the domain stays empty, which fails. A second
        // "@" falls into the domain, where it is not an accepted character.
        const std::size_t at = mail.find('@');
        const std::string_view local = mail.substr(0, at);
        const std::string_view domain = at == std::string_view::npos ? std::string_view() : mail.substr(at + 1);
        const bool local_ok = !local.empty() && local.find_first_of(" \"(),:;<>[\\]/") == std::string_view::npos;
        const bool domain_ok =
            !domain.empty() && domain.front() != '.' && domain.back() != '.' && domain.front() != '-' &&
            std::ranges::all_of(domain, [](char c) {
                const auto b = static_cast<unsigned char>(c);
                return b >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-';
            });
        if (!local_ok || !domain_ok) return DocError::message("an e-mail address reads name@domain");
    }
    // What a URI cannot hold as it is (readers and checkers refuse it): it must be written
    // percent-encoded, as "%20" for a space.
    if (address.find_first_of(" \"<>\\^`{|}") != std::string_view::npos)
        return DocError::message("an address may not hold spaces or the characters \" < > \\ ^ ` { | }: write "
                                 "them percent-encoded (%20 for a space)");
    return std::nullopt;
}

bool lacks_host(std::string_view address) {
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string scheme = json::utf8::ascii_lower(address.substr(0, colon));
    if (scheme != "http" && scheme != "https") return false;
    // "//" and a host before the path, the query or the fragment (a user or a port aside).
    const std::string_view rest = address.substr(colon + 1);
    // Without "//" the host is taken as empty, so "http:a" also counts as lacking one.
    std::string_view host = rest.starts_with("//") ? rest.substr(2) : std::string_view();
    host = host.substr(0, host.find_first_of("/?#"));
    if (const std::size_t user = host.rfind('@'); user != std::string_view::npos) host.remove_prefix(user + 1);
    // A bracketed IPv6 host contains colons itself, so it is cut after the bracket rather than at
    // the first colon: "[::1]:80" gives "[::1]". With no closing bracket, npos + 1 wraps to 0 and
    // the host becomes empty.
    if (host.starts_with('[')) host = host.substr(0, host.find(']') + 1);
    else host = host.substr(0, host.find(':'));
    return host.empty() || host == "[]";
}

// A page destination has no address and gives none. An e-mail value is stored without its scheme,
// so the prefix is added here.
std::optional<std::string> link_address(const HyperlinkDest& dest) {
    if (const auto* url = std::get_if<HyperlinkDest::Url>(&dest.value)) return url->value;
    if (const auto* mail = std::get_if<HyperlinkDest::Email>(&dest.value)) return "mailto:" + mail->value;
    return std::nullopt;
}

std::string default_hyperlink_name(const HyperlinkDest& dest) {
    struct Visitor {
        std::string operator()(const HyperlinkDest::Url& u) const { return u.value; }
        std::string operator()(const HyperlinkDest::Email& e) const { return e.value; }
        // One-based, as page names count: the last index names page 2^64, not page 0.
        std::string operator()(const HyperlinkDest::Page& p) const {
            return p.value == UINT64_MAX ? "Page 18446744073709551616" : fmt::format("Page {}", p.value + 1);
        }
    };
    return std::visit(Visitor{}, dest.value);
}

// The number follows the count, not the names in use: with 2 top-level bookmarks the result is
// "Bookmark 3", whether or not one already has that name.
std::string default_bookmark_name(std::size_t top_level_count) {
    return fmt::format("Bookmark {}", top_level_count + 1);
}

// Names keep the order of the conditions, and repeated names are not merged.
std::vector<std::string> hidden_conditions(std::span<const Condition> conditions) {
    std::vector<std::string> names;
    for (const Condition& c : conditions)
        if (!c.visible) names.push_back(c.name);
    return names;
}

}  // namespace brivane::doc

namespace brivane::json {

namespace {

using doc::HyperlinkDest;
using doc::HyperlinkSource;

constexpr Variant SOURCE_VARIANTS[] = {{"item", true, "Item"}, {"text", true, "Text"}};
constexpr Internal SOURCE_FORM{"HyperlinkSource", "kind", SOURCE_VARIANTS};

// The order is significant: read switches on the position in this table, and write passes the
// index of the variant's active alternative as that position. Reordering one side alone would
// store values under the wrong kind.
constexpr Variant DEST_VARIANTS[] = {{"url", true, "Url"}, {"email", true, "Email"}, {"page", true, "Page"}};
constexpr Adjacent DEST_FORM{"HyperlinkDest", "kind", "value", DEST_VARIANTS};

}  // namespace

Status Codec<HyperlinkSource>::read(const Value& v, HyperlinkSource& out, ReadMode mode) {
    return read_tagged_records(v, SOURCE_FORM, mode, out.value);
}

void Codec<HyperlinkSource>::write(const HyperlinkSource& x, Sink& s) { write_tagged_records(s, SOURCE_FORM, x.value); }

Status Codec<HyperlinkDest>::read(const Value& v, HyperlinkDest& out, ReadMode mode) {
    return read_adjacent(v, DEST_FORM, mode, [&](size_t index, const Value* data, ReadMode m) -> Status {
        switch (index) {
            case 0: {
                // The payload is read into a local first, so a failed read returns its status and
                // leaves the destination as it was.
                HyperlinkDest::Url url;
                if (auto st = read_into(*data, url.value, m); !st) return st;
                out.value = std::move(url);
                return {};
            }
            case 1: {
                HyperlinkDest::Email email;
                if (auto st = read_into(*data, email.value, m); !st) return st;
                out.value = std::move(email);
                return {};
            }
            // This is index 2, the page entry. A kind added to the table would also land here
            // until it has a case of its own.
            default: {
                HyperlinkDest::Page page;
                if (auto st = read_into(*data, page.value, m); !st) return st;
                out.value = page;
                return {};
            }
        }
    });
}

void Codec<HyperlinkDest>::write(const HyperlinkDest& x, Sink& s) {
    write_adjacent(s, DEST_FORM, x.value.index(),
                   [&](Sink& d) { std::visit([&](const auto& v) { write_to(v.value, d); }, x.value); });
}

}  // namespace brivane::json

namespace brivane::json {

// Explicit instantiation compiles every member of these codecs here, where json/record.h is
// included.
template struct Codec<doc::Asset>;
template struct Codec<doc::Hyperlink>;
template struct Codec<doc::Bookmark>;
template struct Codec<doc::TocEntry>;
template struct Codec<doc::Toc>;
template struct Codec<doc::Article>;
template struct Codec<doc::Condition>;
template struct Codec<doc::XmlTag>;
template struct Codec<doc::XmlSettings>;
template struct Codec<doc::ColorGroup>;

}  // namespace brivane::json
