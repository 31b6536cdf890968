#include "compose/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cctype>
#include <unordered_map>

namespace brivane::compose::regex {

namespace {

// Bounds of one search: enough for ordinary patterns over a long paragraph, small enough that a
// pathological pattern gives up in milliseconds.
constexpr std::uint32_t MATCH_LIMIT = 1'000'000;
constexpr std::uint32_t DEPTH_LIMIT = 10'000;
constexpr std::uint32_t HEAP_LIMIT_KIB = 20'000;

struct MatchContextDeleter {
    void operator()(pcre2_match_context* c) const noexcept { pcre2_match_context_free(c); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* d) const noexcept { pcre2_match_data_free(d); }
};

pcre2_match_context* limits() {
    thread_local std::unique_ptr<pcre2_match_context, MatchContextDeleter> context = [] {
        pcre2_match_context* c = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(c, MATCH_LIMIT);
        pcre2_set_depth_limit(c, DEPTH_LIMIT);
        pcre2_set_heap_limit(c, HEAP_LIMIT_KIB);
        return std::unique_ptr<pcre2_match_context, MatchContextDeleter>(c);
    }();
    return context.get();
}

std::size_t utf8_length(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

}  // namespace

struct Pattern::Code {
    pcre2_code* code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

Pattern::Pattern(std::unique_ptr<Code> code) : code_(std::move(code)) {}
Pattern::~Pattern() = default;

bool needs_backtracking_features(std::string_view p) {
    auto at = [&](std::size_t i) { return i < p.size() ? p[i] : '\0'; };
    for (std::size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        if (c == '\\') {
            char e = at(i + 1);
            if (e == 'Q') {  // quoted up to \E
                std::size_t q = p.find("\\E", i + 2);
                if (q == std::string_view::npos) return false;
                i = q + 1;
                continue;
            }
            if ((e >= '1' && e <= '9') || e == 'g' || e == 'k') return true;  // back-reference or subroutine
            ++i;
            continue;
        }
        if (c == '[') {  // a class: nothing inside is a group
            std::size_t j = i + 1;
            if (at(j) == '^') ++j;
            if (at(j) == ']') ++j;
            for (; j < p.size() && p[j] != ']'; ++j) {
                if (p[j] == '\\') ++j;
                else if (p[j] == '[' && at(j + 1) == ':') {
                    std::size_t close = p.find(":]", j + 2);
                    if (close != std::string_view::npos) j = close + 1;
                }
            }
            i = j;
            continue;
        }
        if (c != '(') continue;
        char n1 = at(i + 1), n2 = at(i + 2), n3 = at(i + 3);
        if (n1 == '*') return true;  // control verbs and the alpha forms of look-around
        if (n1 != '?') continue;
        if (n2 == '=' || n2 == '!' || n2 == 'R' || n2 == '&' || n2 == 'C' || n2 == '*' || n2 == '(') return true;
        if (std::isdigit(static_cast<unsigned char>(n2)) || ((n2 == '+' || n2 == '-') && std::isdigit(static_cast<unsigned char>(n3))))
            return true;
        if (n2 == '<' && (n3 == '=' || n3 == '!' || n3 == '*')) return true;
        if (n2 == 'P' && (n3 == '=' || n3 == '>')) return true;
    }
    return false;
}

std::shared_ptr<const Pattern> Pattern::compile(std::string_view pattern) {
    if (needs_backtracking_features(pattern)) return nullptr;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C, &error, &offset, nullptr);
    if (!code) return nullptr;
    auto owned = std::make_unique<Code>();
    owned->code = code;
    // A back-reference the scan did not see (through an option that changes the syntax) still refuses.
    std::uint32_t backrefs = 0;
    if (pcre2_pattern_info(code, PCRE2_INFO_BACKREFMAX, &backrefs) != 0 || backrefs > 0) return nullptr;
    // Machine code where the platform has it (it keeps the match limit); the interpreter otherwise.
    (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return std::shared_ptr<const Pattern>(new Pattern(std::move(owned)));
}

Scan Pattern::for_each(std::string_view subject, const std::function<bool(Match)>& each) const {
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create_from_pattern(code_->code, nullptr));
    auto text = reinterpret_cast<PCRE2_SPTR>(subject.data());
    std::uint32_t options = 0;  // the subject's UTF-8 is checked on the first search only
    for (std::size_t from = 0; from <= subject.size();) {
        int rc = pcre2_match(code_->code, text, subject.size(), from, options, data.get(), limits());
        options = PCRE2_NO_UTF_CHECK;
        if (rc == PCRE2_ERROR_NOMATCH) return Scan::Done;
        if (rc < 0) return Scan::LimitHit;
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
        Match m{ov[0], ov[1]};
        if (m.end < m.start) return Scan::Done;  // \K can put the end before the start
        if (!each(m)) return Scan::Stopped;
        if (m.end > m.start) from = m.end;
        else if (m.end >= subject.size()) return Scan::Done;
        else from = m.end + utf8_length(static_cast<unsigned char>(subject[m.end]));
    }
    return Scan::Done;
}

std::shared_ptr<const Pattern> cached(std::string_view pattern) {
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    // PATTERNS: this thread's compiled patterns, invalid ones as nullptr; never shrinks.
    thread_local std::unordered_map<std::string, std::shared_ptr<const Pattern>, Hash, std::equal_to<>> PATTERNS;
    if (auto it = PATTERNS.find(pattern); it != PATTERNS.end()) return it->second;
    return PATTERNS.emplace(std::string(pattern), Pattern::compile(pattern)).first->second;
}

}  // namespace brivane::compose::regex
