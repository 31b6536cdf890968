#include <string>
#include <vector>

#include "idml/export.h"

namespace brivane::idml::export_ {

std::string topic_self(const std::vector<std::string>& path) {
    std::string out = "ix";
    for (const std::string& level : path) {
        out += "Topicn";
        out += esc_id(level);
    }
    return out;
}

}  // namespace brivane::idml::export_
