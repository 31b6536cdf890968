#pragma once
// The test that lets writers leave an untouched record out of a file.

namespace brivane::doc {

// True when the record equals its type's default record field by field (numbers by
// value, so a NaN field is never default and -0 equals 0).
template <typename T>
bool is_default(const T& record) {
    return record == T{};
}

}  // namespace brivane::doc
