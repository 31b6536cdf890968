#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/notes.h"
#include "doc/table.h"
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

// Tables and notes go in at the end as the story's own insertions put them, the table's
// paragraphs in the default format.
TEST(StoryBuilder, TablesAndNotes) {
    textimport::StoryBuilder b;
    doc::ParaFormat listed;
    listed.style = "Body";
    listed.para.mut().listType = doc::ListType::Numbers;
    b.last_para() = listed;
    b.append("a", styled("A"));
    b.note(doc::Story::with_text(doc::StoryId(0), "first", doc::ParaFormat{}));
    b.table(doc::Table::new_(4, 1, 1, 0, 0, 30));
    b.table(doc::Table::new_(4, 1, 1, 0, 0, 30));  // a taken id: one above the largest
    b.append("b", styled("B"));
    b.note(doc::Story::with_text(doc::StoryId(0), "second", doc::ParaFormat{}));
    const doc::Story s = std::move(b).finish();
    EXPECT_TRUE(s.check()) << s.check().error();
    EXPECT_EQ(s.text, "a\uE00A\n\uE009\n\uE009\nb\uE00A");
    ASSERT_EQ(s.paras.size(), 4u);
    EXPECT_EQ(s.paras[0].style, "Body");
    EXPECT_EQ(s.paras[1].table, std::optional<std::uint64_t>(4));
    EXPECT_EQ(s.paras[2].table, std::optional<std::uint64_t>(5));
    EXPECT_EQ(s.paras[3].style, "[Basic Paragraph]");
    EXPECT_FALSE(s.paras[3].para->listType.has_value());
    ASSERT_EQ(s.notes.size(), 2u);
    EXPECT_EQ(s.notes[0]->id, 1u);
    EXPECT_EQ(s.notes[1]->text.text, "second");
    // The note mark takes the format of the text before it.
    EXPECT_EQ(s.format_at(1).style, "A");
}

}  // namespace story_builder_test
