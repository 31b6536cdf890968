#pragma once
// Command scripts: a text that lists commands with their JSON parameters, where a parameter text
// may refer to the results of earlier steps ("$0.index", "Guide ${last.index} added").
//
// The text is either one JSON array of step objects {"command", "params"?} (when it begins with
// "[") or lines: blank lines and lines beginning "#" or "//" are skipped, a line beginning "{"
// is one step object, any other line is a command id followed by its JSON parameters. Nothing
// here runs a command or touches a file: `run` hands each step to the caller's runner.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/error.h"
#include "json/value.h"

namespace brivane::engine::script {

struct Step {
    std::string command;
    json::Value params;
};

// The failures below are templates with their values, so that the interface says them in its
// language; their texts are the messages scripts and automation clients receive.

// The steps of a script in order, or the parse message ("script: …", "step {}: …", "line {}: …").
std::expected<std::vector<Step>, Said> parse(std::string_view text);
// One step object: "missing `command`" or "`params` must be an object" on failure.
std::expected<Step, Said> step_of(const json::Value& value);
// A copy of `value` with its references to `results` replaced.
std::expected<json::Value, Said> resolve(const json::Value& value, const std::vector<json::Value>& results);
// The value one reference (without its "$") names.
std::expected<json::Value, Said> lookup(std::string_view reference, const std::vector<json::Value>& results);

struct Failure {
    std::vector<json::Value> results;  // of the steps that completed
    std::size_t step = 0;              // the failing step, from 0
    std::string command;
    std::string message;
    // The message as a template and its values: a reference's own, or the failed command's.
    Said reason;
};

// Runs one step: its result, or why it failed as a template and its values.
using Runner = std::function<std::expected<json::Value, Said>(const std::string& command, const json::Value& params)>;

// Runs the steps in order, each with its parameters resolved against the results so far; stops
// at the first failure.
std::expected<std::vector<json::Value>, Failure> run(const std::vector<Step>& steps, const Runner& runner);

}  // namespace brivane::engine::script
