/*
 * Turns a day count into a calendar date with integer arithmetic, on years that begin in March so
 * that a leap day comes last.
 */
#include "doc/calendar.h"

namespace brivane::doc {

Civil civil_from_days(int64_t days) {
    const int64_t z = days + 719468;  // days since 0000-03-01
    // Division truncates toward zero, so negative values are shifted first: z = -1 gives era -1
    // and doe 146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;                                  // 0 to 146096
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0 to 399
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);           // 0 to 365
    const int64_t mp = (5 * doy + 2) / 153;                                // 0 to 11, from March
    const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

}  // namespace brivane::doc
