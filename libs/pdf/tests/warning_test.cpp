// The export's warnings as templates: the text is the template filled, and a report lists the
// templates of its warnings once each, in the order of the warnings.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/warning.h"

namespace warning_test {

using brivane::pdf::templates_of;
using brivane::pdf::Warning;
using brivane::pdf::warning;

TEST(Warning, TextIsTheTemplateFilled) {
    const struct {
        Warning w;
        const char* text;
    } cases[] = {
        {warning("{}: can't read the placed PDF", "x.pdf"), "x.pdf: can't read the placed PDF"},
        {warning("PDF/A: {} placed as an image at {} ppi (it holds {})", "b.pdf", 300, "transparency"),
         "PDF/A: b.pdf placed as an image at 300 ppi (it holds transparency)"},
        {warning("no values"), "no values"},
        // A value holding braces is data, never a placeholder.
        {warning("font `{} {}` could not be embedded", "{odd}", "Bold"), "font `{odd} Bold` could not be embedded"},
        // A template its values do not fit is shown as it stands.
        {Warning{"{} and {}", {"one"}}, "{} and {}"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.w.text(), c.text) << c.text;
}

TEST(Warning, TemplatesOfAReportsWarnings) {
    const std::vector<Warning> raised = {warning("{}: can't read the placed SVG", "a.svg"),
                                         warning("{}: can't read the placed PDF", "b.pdf"),
                                         warning("{}: can't read the placed SVG", "a.svg")};
    const std::vector<std::string> texts = {"b.pdf: can't read the placed PDF", "PDF/X-4: something",
                                            "a.svg: can't read the placed SVG"};
    EXPECT_EQ(templates_of(texts, raised), (std::vector<Warning>{raised[1], raised[0]}));
    EXPECT_TRUE(templates_of({"PDF/X-4: something"}, raised).empty());
}

}  // namespace warning_test
