#include "doc/attrs/char_values.h"

namespace brivane::doc {

std::string_view debug_string(Position position) {
    switch (position) {
    case Position::normal: return "Normal";
    case Position::superscript: return "Superscript";
    case Position::subscript: return "Subscript";
    case Position::otSuperscript: return "OtSuperscript";
    case Position::otSubscript: return "OtSubscript";
    case Position::otNumerator: return "OtNumerator";
    case Position::otDenominator: return "OtDenominator";
    }
    return "Normal";
}

}  // namespace brivane::doc
