#pragma once
// The promise every record reader keeps on any input: a value either fails with a message, or
// reads into a record that writes (file text and value tree) and reads back equal.

#include "fuzz/check.h"
#include "json/record.h"

namespace brivane::fuzz {

template <class T>
void round_trip(const json::Value& v) {
    const auto record = json::from_value<T>(v);
    if (!record) {
        check(!record.error().message().empty(), "an error without a message");
        return;
    }
    const auto text = json::to_file_text(*record);
    check(text.has_value(), "a record read does not write");
    const auto again = json::from_text<T>(*text);
    check(again.has_value(), "written record does not read back", *text);
    check(*again == *record, "written record reads back different", *text);
    check(*json::from_value<T>(json::to_value(*record)) == *record, "the value form reads back different", *text);
}

template <class... T>
void round_trip_all(const json::Value& v) {
    (round_trip<T>(v), ...);
}

}  // namespace brivane::fuzz
