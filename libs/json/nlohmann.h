#pragma once
// nlohmann's JSON, with the parts every file that reads, builds or prints a value tree would
// otherwise compile for itself compiled once, in json/nlohmann.cpp: the value type's own
// functions, its object and array containers, the text reader (for the inputs the code gives it:
// pointers to characters and string iterators) and the text writer. Include this rather than
// <nlohmann/json.hpp>; the library json's precompiled header does.

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern template class nlohmann::basic_json<>;
extern template class std::map<std::string, nlohmann::json, std::less<>>;  // json::object_t
extern template class std::vector<nlohmann::json>;                         // json::array_t
extern template class nlohmann::detail::serializer<nlohmann::json>;
extern template class nlohmann::detail::json_sax_dom_parser<nlohmann::json>;
extern template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::json>;
extern template class nlohmann::detail::lexer<nlohmann::json, nlohmann::detail::iterator_input_adapter<const char*>>;
extern template class nlohmann::detail::parser<nlohmann::json, nlohmann::detail::iterator_input_adapter<const char*>>;
extern template class nlohmann::detail::lexer<nlohmann::json,
                                              nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
extern template class nlohmann::detail::parser<nlohmann::json,
                                               nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
