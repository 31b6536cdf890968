#pragma once
// The proleptic Gregorian calendar, counted in days from 1970-01-01: what a document's dates
// and a placed sheet's date serials are written from.

#include <cstdint>

namespace brivane::doc {

struct Civil {
    int64_t year;
    unsigned month;  // 1 to 12
    unsigned day;    // 1 to 31
};

// The date `days` after 1970-01-01, for any day count a 64-bit count of seconds gives
// (|days| < 2^47, far from overflow in every step).
Civil civil_from_days(int64_t days);

}  // namespace brivane::doc
