// The one copy of the nlohmann JSON code that json/nlohmann.h declares.

#include "json/nlohmann.h"

#include <type_traits>

// Stops the build if the library's object or array type differs from the one spelled out below,
// since the map and vector instantiations would then no longer serve the value tree.
static_assert(std::is_same_v<nlohmann::json::object_t, std::map<std::string, nlohmann::json, std::less<>>>);
static_assert(std::is_same_v<nlohmann::json::array_t, std::vector<nlohmann::json>>);

// Each instantiation matches an extern template in json/nlohmann.h; one declared there but dropped
// here can leave callers with undefined symbols at link time.
template class nlohmann::basic_json<>;
template class std::map<std::string, nlohmann::json, std::less<>>;
template class std::vector<nlohmann::json>;
template class nlohmann::detail::serializer<nlohmann::json>;
template class nlohmann::detail::json_sax_dom_parser<nlohmann::json>;
template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::json>;
template class nlohmann::detail::lexer<nlohmann::json, nlohmann::detail::iterator_input_adapter<const char*>>;
template class nlohmann::detail::parser<nlohmann::json, nlohmann::detail::iterator_input_adapter<const char*>>;
// The input adapter is part of the lexer's and parser's type, so string iterators need their own
// pair.
template class nlohmann::detail::lexer<nlohmann::json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
template class nlohmann::detail::parser<nlohmann::json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
