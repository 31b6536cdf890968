/*
 * Reads a script into steps and runs them one after another, each able to use the results of those
 * before it. The text is either one JSON array of steps or one step per line. Just before a step
 * runs, its parameters are copied with their `$` references replaced by values from the earlier
 * results, then handed to the caller's runner. The first failure ends the run and carries the
 * finished results with it.
 */
#include "engine/script.h"

#include <charconv>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/prefixed.h"
#include "json/parse.h"
#include "json/utf8.h"
#include "json/write.h"

namespace brivane::engine::script {

namespace {

// Tests the bytes directly, so the locale plays no part and bytes above 127 are plainly not
// spaces.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view strip(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Decimal digits with an optional leading "+", fitting an index.
std::optional<std::size_t> index_of(std::string_view s) {
    // "+3" gives 3. A lone "+" is empty after this and is refused, as is "-1" by the digit check.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    std::size_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // Digits alone are not enough: a number too large for `size_t` sets `ec` and gives none.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return n;
}

// At most 120 bytes of `text`, cut at a character boundary, with "…" when cut.
std::string shortened(std::string text) {
    if (text.size() <= 120) return text;
    // The text has at least 121 bytes here, so index 120 exists. Bytes of the form 10xxxxxx
    // continue a character: with a two-byte character at 119 and 120, the cut moves back to 119
    // and the whole character goes. The "…" comes on top of the 120 bytes.
    std::size_t cut = 120;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text + "…";
}

}  // namespace

std::expected<Step, Said> step_of(const json::Value& value) {
    if (!value.is_object()) return std::unexpected(said("missing `command`"));
    auto command = value.find("command");
    if (command == value.end() || !command->is_string() || command->get_ref<const std::string&>().empty())
        return std::unexpected(said("missing `command`"));
    Step step{command->get<std::string>(), json::Value::object()};
    // A null `params` is treated like a missing one, and the step keeps its empty object.
    if (auto params = value.find("params"); params != value.end() && !params->is_null()) {
        if (!params->is_object()) return std::unexpected(said("`params` must be an object"));
        step.params = *params;
    }
    return step;
}

std::expected<std::vector<Step>, Said> parse(std::string_view text) {
    text = strip(text);
    std::vector<Step> steps;
    if (!text.empty() && text.front() == '[') {
        auto value = json::parse(text);
        if (!value) return std::unexpected(said("script: {}", value.error().message()));
        if (!value->is_array()) return std::unexpected(said("script: expected an array"));
        for (std::size_t i = 0; i < value->size(); ++i) {
            auto step = step_of((*value)[i]);
            // Steps are counted from 0 here, the same numbers that references such as `$0` use.
            if (!step) return std::unexpected(prefixed(said("step {}: ", i), step.error()));
            steps.push_back(std::move(*step));
        }
        return steps;
    }
    std::size_t number = 0;
    // The test on `number` lets an empty script through once; its single empty line then ends the
    // loop and the result is no steps.
    while (!text.empty() || number == 0) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = strip(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.starts_with("#") || line.starts_with("//")) {
            if (text.empty()) break;
            continue;
        }
        if (line.front() == '{') {
            auto value = json::parse(line);
            if (!value) return std::unexpected(said("line {}: {}", number, value.error().message()));
            auto step = step_of(*value);
            if (!step) return std::unexpected(prefixed(said("line {}: ", number), step.error()));
            steps.push_back(std::move(*step));
        } else {
            // The command ends at the first space, tab or "=". `zoom = 2` gives the command
            // "zoom", and the loop below strips " = " to leave "2".
            const std::size_t cut = line.find_first_of(" \t=");
            Step step{std::string(line.substr(0, cut)), json::Value::object()};
            std::string_view rest = cut == std::string_view::npos ? std::string_view() : line.substr(cut);
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '='))
                rest.remove_prefix(1);
            rest = strip(rest);
            if (!rest.empty()) {
                auto value = json::parse(rest);
                if (!value) return std::unexpected(said("line {}: {}", number, value.error().message()));
                // This form does not pass through `step_of`, so the parameters may be any JSON
                // value, such as the number 2. With nothing after the command they stay an empty
                // object.
                step.params = std::move(*value);
            }
            steps.push_back(std::move(step));
        }
        if (text.empty()) break;
    }
    return steps;
}

std::expected<json::Value, Said> lookup(std::string_view reference, const std::vector<json::Value>& results) {
    // The part before the first dot picks a result and the rest walks into it: "0.docs.1" is
    // element 1 of "docs" in the first step's result.
    const std::size_t dot = reference.find('.');
    const std::string_view head = reference.substr(0, dot);
    const json::Value* at = nullptr;
    if (head == "last") {
        if (results.empty()) return std::unexpected(said("`$last` before any step"));
        at = &results.back();
    } else {
        auto n = index_of(head);
        if (!n) return std::unexpected(said("bad reference `${}`", reference));
        // With two results, 0 and 1 are valid and 2 is refused, so a step cannot refer to itself
        // or to a later one.
        if (*n >= results.size())
            return std::unexpected(said("`${}`: step {} hasn't run (only {} have)", reference, *n, results.size()));
        at = &results[*n];
    }
    std::string_view rest = dot == std::string_view::npos ? std::string_view() : reference.substr(dot + 1);
    // Kept apart from `rest` being empty, so that a trailing dot, as in "0.", still looks up an
    // empty segment instead of returning the whole result.
    bool more = dot != std::string_view::npos;
    while (more) {
        const std::size_t next = rest.find('.');
        const std::string_view segment = rest.substr(0, next);
        more = next != std::string_view::npos;
        rest = more ? rest.substr(next + 1) : std::string_view();
        const json::Value* found = nullptr;
        // What is being walked decides how a segment is read: in an object "1" is a key, in an
        // array an index. Numbers, texts and null have nothing below them, so `found` stays null
        // and the error is returned.
        if (at->is_object()) {
            if (auto it = at->find(segment); it != at->end()) found = &*it;
        } else if (at->is_array()) {
            if (auto i = index_of(segment); i && *i < at->size()) found = &(*at)[*i];
        }
        if (!found)
            return std::unexpected(said("`${}`: no `{}` in {}", reference, segment, shortened(json::to_compact(*at))));
        at = found;
    }
    return *at;
}

namespace {

std::expected<json::Value, Said> resolve_text(const std::string& text, const std::vector<json::Value>& results) {
    // A whole reference: "$" and at least one character, none of them a space or "{".
    if (text.size() > 1 && text.front() == '$' && text.find_first_of(" {", 1) == std::string::npos)
        return lookup(std::string_view(text).substr(1), results);
    if (text.find("${") == std::string::npos) return json::Value(text);
    std::string out;
    std::size_t i = 0;
    // With {"n": 3} as the first result, "p${0.n}!" has `open` at 1 and `close` at 6. The
    // reference is the 3 bytes from index 3, "0.n", and the outcome is "p3!".
    while (i < text.size()) {
        const std::size_t open = text.find("${", i);
        if (open == std::string::npos) {
            out.append(text, i);
            break;
        }
        out.append(text, i, open - i);
        const std::size_t close = text.find('}', open + 2);
        if (close == std::string::npos) {
            std::string quoted;
            json::append_quoted(quoted, text);
            // The "${" is passed as a value because braces in the template itself mark the places
            // for values.
            return std::unexpected(said("unclosed `{}` in {}", "${", quoted));
        }
        auto value = lookup(std::string_view(text).substr(open + 2, close - open - 2), results);
        if (!value) return value;
        // Texts go in without quotes, anything else as compact JSON. What is inserted is not
        // searched for further references, since `i` moves on in the original text.
        out += value->is_string() ? value->get<std::string>() : json::to_compact(*value);
        i = close + 1;
    }
    return json::Value(std::move(out));
}

}  // namespace

// Works down through arrays and objects into a new value, leaving `value` untouched. Object keys
// are copied as they stand, and the first reference that fails ends the whole walk with its error.
std::expected<json::Value, Said> resolve(const json::Value& value, const std::vector<json::Value>& results) {
    if (value.is_string()) return resolve_text(value.get_ref<const std::string&>(), results);
    if (value.is_array()) {
        json::Value out = json::Value::array();
        for (const json::Value& e : value) {
            auto r = resolve(e, results);
            if (!r) return r;
            out.push_back(std::move(*r));
        }
        return out;
    }
    if (value.is_object()) {
        json::Value out = json::Value::object();
        for (const auto& [key, v] : value.items()) {
            auto r = resolve(v, results);
            if (!r) return r;
            out[key] = std::move(*r);
        }
        return out;
    }
    return value;
}

std::expected<std::vector<json::Value>, Failure> run(const std::vector<Step>& steps, const Runner& runner) {
    std::vector<json::Value> results;
    results.reserve(steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        // Resolved here and not up front, since the references need the results of the steps
        // already run.
        auto params = resolve(step.params, results);
        if (!params) {
            std::string message = params.error().text();
            // One result is added per finished step, so `results` holds exactly `i` entries when
            // step `i` fails.
            return std::unexpected(Failure{std::move(results), i, step.command, std::move(message), params.error()});
        }
        std::expected<json::Value, Said> result = runner(step.command, *params);
        if (!result) {
            // The text is taken before the error is moved into the failure below.
            std::string message = result.error().text();
            return std::unexpected(Failure{std::move(results), i, step.command, std::move(message), std::move(result.error())});
        }
        results.push_back(std::move(*result));
    }
    return results;
}

}  // namespace brivane::engine::script
