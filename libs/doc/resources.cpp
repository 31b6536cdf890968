#include "doc/resources.h"

#include <algorithm>

#include "json/record.h"

namespace brivane::doc {

bool Asset::operator==(const Asset& o) const {
    const auto a = data(), b = o.data();
    return id == o.id && name == o.name && mime == o.mime && link == o.link && pixels == o.pixels &&
           page == o.page && std::ranges::equal(a, b);
}

}  // namespace brivane::doc
