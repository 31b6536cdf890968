// Printing against fake `lp` and `lpstat` scripts that record their arguments and answer canned
// output and exit codes; tests never need a real spooler.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/cmd/print.h"
#include "engine/session.h"
#include "fixture.h"

namespace print_test {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::document;
using engine::testing::params;
namespace pr = brivane::engine::cmd::print;
namespace fs = std::filesystem;

// Reads in binary so the bytes arrive unchanged. A file that cannot be opened yields an empty
// string rather than an error.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A folder of fake spooler commands, alone on PATH for the test's lifetime. `lp` records its name
// and arguments one a line in "lp.argv" and, when "lp.fail" exists, writes that file to standard
// error and fails; `lpstat` answers with "lpstat-e" or "lpstat-d" from the folder.
class FakeSpooler : public ::testing::Test {
protected:
    // The process id keeps test processes running at the same time out of each other's folder.
    // Tests within one process share the name, so they depend on SetUp and TearDown clearing it.
    fs::path dir = fs::temp_directory_path() / fmt::format("brivane-spooler-{}", ::getpid());
    // Member initialisers run before SetUp, so this captures the PATH from before the fakes take
    // over. The null check is needed because a std::string cannot be built from a null pointer.
    std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";

    void SetUp() override {
        // A leftover "lp.fail" or "lp.argv" from an interrupted run would change the results, so
        // the folder starts empty.
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
        script("lp", fmt::format("printf '%s\\n' \"${{0##*/}}\" \"$@\" > '{0}/lp.argv'\n"
                                 "if [ -f '{0}/lp.fail' ]; then /bin/cat '{0}/lp.fail' >&2; exit 1; fi\n",
                                 dir.string()));
        // The shell joins the quoted path and "$1" into one word, so the argument "-e" reads the
        // file "lpstat-e". When no answer was set up, the output is empty and the exit code is
        // that of the failed cat.
        script("lpstat", fmt::format("/bin/cat '{}/lpstat'\"$1\" 2>/dev/null\n", dir.string()));
        ::setenv("PATH", (dir / "bin").c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", old_path.c_str(), 1);
        fs::remove_all(dir);
    }
    // The temporary stream closes at the end of its statement, so the whole script is on disk
    // before it becomes executable.
    void script(const std::string& name, const std::string& body) {
        const fs::path p = dir / "bin" / name;
        std::ofstream(p) << "#!/bin/sh\n" << body;
        fs::permissions(p, fs::perms::owner_all);
    }
    // Overwrites an earlier answer. Empty text still creates the file, which is enough to make
    // `lp` fail when the name is "lp.fail".
    void answer(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    // Returns an empty list when `lp` has not run. An argument containing a line break would come
    // back as two entries, so the cases avoid them.
    std::vector<std::string> lp_argv() {
        std::vector<std::string> out;
        std::istringstream lines(slurp(dir / "lp.argv"));
        for (std::string line; std::getline(lines, line);) out.push_back(line);
        return out;
    }
};

TEST(PrintFile, Names) {
    const std::string long_title(300, 'x');
    std::string accented;
    for (int i = 0; i < 150; ++i) accented += "\u00e9";  // two bytes each
    struct Case {
        std::string title;
        std::string expected;
    };
    // The prefix "brivane-print-42-" takes 17 bytes and ".pdf" takes 4, which leaves 255 - 21 =
    // 234 for the title. With a leading "x", 233 bytes remain, and since a two-byte character is
    // not split only 116 fit: 232 bytes and a name of 254. Slashes and backslashes become
    // underscores, while a null byte is dropped; its case passes the length 8 because a plain
    // literal would end at the null.
    const Case cases[] = {
        {"A/B\\C", "brivane-print-42-A_B_C.pdf"},
        {std::string("nul\0byte", 8), "brivane-print-42-nulbyte.pdf"},
        {"", "brivane-print-42-.pdf"},
        {long_title, "brivane-print-42-" + std::string(255 - 21, 'x') + ".pdf"},
        // 234 bytes of room: 117 whole characters.
        {accented, "brivane-print-42-" + accented.substr(0, 234) + ".pdf"},
        {"x" + accented, "brivane-print-42-x" + accented.substr(0, 232) + ".pdf"},
    };
    for (const Case& c : cases) {
        const std::string name = pr::file_name(42, c.title);
        EXPECT_EQ(name, c.expected) << c.title;
        EXPECT_LE(name.size(), 255u);
    }
}

TEST(PrintFile, SpoolerAnswers) {
    using Names = std::vector<std::string>;
    // Names are trimmed, and lines holding nothing but white space do not count as printers.
    EXPECT_EQ(pr::printer_names("  Office \n\n\t\nLab_2\n"), (Names{"Office", "Lab_2"}));
    EXPECT_EQ(pr::printer_names(""), Names{});
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    // A name is taken from after the colon, or from the whole text when there is none, as with a
    // bare "Office". The "no system default" sentence has no colon either, yet must not be taken
    // for a name. Nothing left after trimming means no default.
    const Case cases[] = {
        {"system default destination: Office\n", "Office"},
        {"no system default destination\n", std::nullopt},
        {"Office", "Office"},
        {"system default destination: \n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(pr::default_printer(c.text), c.expected) << c.text;
}

TEST_F(FakeSpooler, Printers) {
    Session s;
    answer("lpstat-e", "  Office \n\nLab\n");
    answer("lpstat-d", "system default destination: Office\n");
    EXPECT_EQ(*s.execute("file.printers", params("{}")), params(R"({"default": "Office", "printers": ["Office", "Lab"]})"));
    answer("lpstat-d", "no system default destination\n");
    EXPECT_EQ(*s.execute("file.printers", params("{}")), params(R"({"default": null, "printers": ["Office", "Lab"]})"));
    // The fake folder is the whole PATH, so removing the script leaves no `lpstat` to find even on
    // a machine with a real spooler. The command still succeeds, with no default and an empty
    // list.
    fs::remove(dir / "bin" / "lpstat");
    EXPECT_EQ(*s.execute("file.printers", params("{}")), params(R"({"default": null, "printers": []})"));
}

TEST_F(FakeSpooler, PrintCommands) {
    struct Case {
        const char* p;
        std::vector<std::string> options;  // the arguments before "--" and the file
        std::uint64_t copies;
        std::uint64_t pages;
    };
    // Copies below 1 count as 1, and 5000 is cut to 999; `-n` appears just for more than one copy.
    // The page list [1, 1, 3, 1] counts repeats, giving 4. The printer name with a semicolon and
    // spaces must reach `lp` as one argument, which shows that no shell splits it.
    const Case cases[] = {
        {"{}", {"lp", "-t", "A/B\\C"}, 1, 3},
        {R"({"copies": 1})", {"lp", "-t", "A/B\\C"}, 1, 3},
        {R"({"copies": 0})", {"lp", "-t", "A/B\\C"}, 1, 3},
        {R"({"copies": -2})", {"lp", "-t", "A/B\\C"}, 1, 3},
        {R"({"copies": 2})", {"lp", "-n", "2", "-t", "A/B\\C"}, 2, 3},
        {R"({"copies": 5000})", {"lp", "-n", "999", "-t", "A/B\\C"}, 999, 3},
        {R"({"printer": "Office; rm -rf ~", "pages": "2-3"})", {"lp", "-d", "Office; rm -rf ~", "-t", "A/B\\C"}, 1, 2},
        {R"({"pages": [1, 1, 3, 1]})", {"lp", "-t", "A/B\\C"}, 1, 4},
    };
    Session s;
    // The slash and backslash in the title tell its two uses apart: `-t` gets it unchanged, the
    // file name gets "A_B_C".
    s.add_document(DocState::new_(document(3, true, "A/B\\C")));
    EXPECT_EQ(s.execute("file.print", params(R"({"copies": "3"})")).error().message(),
              "invalid parameters for `file.print`: `copies` must be a number");
    EXPECT_EQ(s.execute("file.print", params(R"({"printer": 7})")).error().message(),
              "invalid parameters for `file.print`: `printer` must be a text");
    for (const Case& c : cases) {
        // Without this, a case that never ran `lp` could be compared with the previous case's
        // record.
        fs::remove(dir / "lp.argv");
        auto r = s.execute("file.print", params(c.p));
        ASSERT_TRUE(r) << c.p << ": " << r.error().message();
        std::vector<std::string> command = c.options;
        // The path is taken from the reply because the test does not predict the folder's full
        // name. The same expected list is then held against both the reported command and what
        // `lp` received.
        const std::string file = (*r)["command"].back();
        command.insert(command.end(), {"--", file});
        EXPECT_EQ((*r)["command"], json::Value(command)) << c.p;
        EXPECT_EQ(lp_argv(), command) << c.p;
        EXPECT_EQ((*r)["copies"], c.copies) << c.p;
        EXPECT_EQ((*r)["pages"], c.pages) << c.p;
        // The reply repeats a printer given as text and otherwise holds null, not the system's
        // default printer.
        EXPECT_EQ((*r)["printer"], params(c.p).value("printer", json::Value()).is_string() ? params(c.p)["printer"] : json::Value())
            << c.p;
        // The file: private, in a private folder, named after the title, holding the PDF.
        const fs::path path(file);
        EXPECT_EQ(path.filename(), fmt::format("brivane-print-{}-A_B_C.pdf", ::getpid()));
        EXPECT_TRUE(path.parent_path().filename().string().starts_with("brivane-print-"));
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file type bits and leaves the nine permission bits. The file is still
        // there after the command has returned.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ((*r)["bytes"], std::uint64_t(st.st_size));
        ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(slurp(path).starts_with("%PDF-"));
    }
}

TEST_F(FakeSpooler, DryRunsAndFailures) {
    Session s;
    EXPECT_EQ(s.execute("file.print", params("{}")).error().message(),
              "command `file.print` is not available right now: no document open");
    s.add_document(DocState::new_(document(2, true, "Dry")));

    // A dry run writes and spools nothing, but still makes the PDF first.
    auto dry = s.execute("file.print", params(R"({"dryRun": true, "copies": 4})"));
    ASSERT_TRUE(dry) << dry.error().message();
    // The later steps reuse this path, so they rely on prints with the same title in the same
    // process choosing the same file.
    const fs::path file = (*dry)["command"].back().get<std::string>();
    EXPECT_EQ((*dry)["command"], json::Value({"lp", "-n", "4", "-t", "Dry", "--", file.string()}));
    EXPECT_GT((*dry)["bytes"].get<std::uint64_t>(), 0u);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(dir / "lp.argv"));
    struct Case {
        const char* p;
        const char* error;
    };
    // The first two cases show that a dry run still checks the pages. The last two would really
    // print if they were accepted, which is why the missing "lp.argv" is checked after the loop.
    const Case cases[] = {
        {R"({"dryRun": true, "pages": "5"})", "invalid parameters for `file.print`: page 5 does not exist"},
        {R"({"dryRun": true, "pages": "x"})", "invalid parameters for `file.print`: bad page range `x`"},
        {R"({"pages": []})", "nothing to export (no pages selected)"},
        {R"({"pages": true})", "invalid parameters for `file.print`: `pages` must be one of the kinds text, number, […]"},
    };
    for (const Case& c : cases) EXPECT_EQ(s.execute("file.print", params(c.p)).error().message(), c.error) << c.p;
    EXPECT_FALSE(fs::exists(dir / "lp.argv"));

    // lp's own failure text, trimmed; the PDF is written first.
    answer("lp.fail", "  lp: Error - No default destination.\n\n");
    EXPECT_EQ(s.execute("file.print", params("{}")).error().message(),
              "invalid parameters for `file.print`: lp: Error - No default destination.");
    // A failed `lp` does not remove the PDF.
    EXPECT_TRUE(fs::exists(file));
    // The file exists but is empty, so `lp` fails without a word and nothing follows the prefix.
    answer("lp.fail", "");
    EXPECT_EQ(s.execute("file.print", params("{}")).error().message(), "invalid parameters for `file.print`: ");
    fs::remove(dir / "lp.fail");

    // A link planted at the file's name is not followed: the target is left alone.
    const fs::path target = dir / "target";
    std::ofstream(target) << "mine";
    // The failed prints left a PDF here, and create_symlink throws if the name is taken.
    fs::remove(file);
    fs::create_symlink(target, file);
    const std::string refused = s.execute("file.print", params("{}")).error().message();
    // Only the start is compared, as the rest is the reason for the refusal.
    EXPECT_TRUE(refused.starts_with(file.string() + ": ")) << refused;
    EXPECT_EQ(slurp(target), "mine");
    // Removes the link, not its target. Left in place, it would stop the next print before `lp` is
    // looked up.
    fs::remove(file);

    fs::remove(dir / "bin" / "lp");
    EXPECT_EQ(s.execute("file.print", params("{}")).error().message(),
              "invalid parameters for `file.print`: lp: No such file or directory");
}

}  // namespace print_test
