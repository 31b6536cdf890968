#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textimport/story_builder.h"

namespace story_builder_test {

using namespace brivane;

doc::CharFormat styled(const char* style) {
    doc::CharFormat f;
    f.style = style;
    return f;
}

// Appending through the builder gives the story that the same appends through the story's own
// insertion give.
TEST(StoryBuilder, SameAsInsertingAtTheEnd) {
    struct Step {
        std::string text;
        const char* style;      // nullptr: a line feed in the format at the end
        const char* paraStyle;  // set on the last paragraph after the step, when not null
    };
    const std::vector<std::vector<Step>> cases = {
        {},
        {{"a", "[None]", nullptr}},
        {{"a", "A", "P"}, {"", nullptr, nullptr}, {"b\nc", "B", nullptr}, {"d", "B", "Q"}},
        {{"\n\n", "A", "P"}, {"x", "A", nullptr}, {"", nullptr, "R"}, {"y\n", "[None]", nullptr}},
        {{"\uE004x\uE002", "A", nullptr}, {"", nullptr, nullptr}},
    };
    for (const auto& steps : cases) {
        textimport::StoryBuilder b;
        doc::Story s = doc::Story::new_(doc::StoryId(0));
        for (const auto& st : steps) {
            if (st.style) {
                b.append(st.text, styled(st.style));
                s.insert_with_raw(s.text.size(), st.text, styled(st.style));
                s.fix_tables();
            } else {
                b.append("\n", doc::CharFormat(b.end_format()));
                s.insert(s.text.size(), "\n");
            }
            if (st.paraStyle) {
                b.last_para().style = st.paraStyle;
                s.paras.mut(s.paras.size() - 1).style = st.paraStyle;
            }
        }
        const doc::Story built = std::move(b).finish();
        EXPECT_EQ(built.text, s.text);
        EXPECT_EQ(built.paras, s.paras) << s.text.str();
        EXPECT_EQ(built.chars, s.chars) << s.text.str();
        EXPECT_TRUE(built.check()) << s.text.str();
    }
}

TEST(StoryBuilder, DropLastByte) {
    textimport::StoryBuilder b;
    b.append("a", styled("A"));
    b.append("\n", styled("B"));
    b.last_para().style = "P";
    b.drop_last_byte();
    doc::Story s = doc::Story::new_(doc::StoryId(0));
    s.insert_with_raw(0, "a", styled("A"));
    s.insert_with_raw(1, "\n", styled("B"));
    s.paras.mut(s.paras.size() - 1).style = "P";
    s.delete_(1, 2);
    const doc::Story built = std::move(b).finish();
    EXPECT_EQ(built.text, s.text);
    EXPECT_EQ(built.paras, s.paras);
    EXPECT_EQ(built.chars, s.chars);
}

}  // namespace story_builder_test
