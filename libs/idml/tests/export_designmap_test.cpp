#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "idml/export.h"

namespace export_designmap_test {

using brivane::idml::export_::topic_self;

TEST(ExportDesignmap, TopicSelf) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"Fruit", "Apple"}, "ixTopicnFruitTopicnApple"},
        {{"x:y"}, "ixTopicnx%3ay"},
        {{"50%:off"}, "ixTopicn50%25%3aoff"},
        {{}, "ix"},
    };
    for (const auto& [path, self] : cases) EXPECT_EQ(topic_self(path), self) << self;
}

}  // namespace export_designmap_test
