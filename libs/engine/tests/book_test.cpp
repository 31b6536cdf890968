// Book files and the book commands, on member files the tests write.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/page.h"
#include "doc/styles/styles.h"
#include "engine/cmd/book.h"
#include "engine/cmd/file.h"
#include "engine/cmd/spec.h"
#include "engine/session.h"
#include "fixture.h"
#include "format/base64.h"
#include "format/package.h"
#include "pdf/pdfx.h"
#include "render/pdf_pages.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNumberTreeObjectHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>

namespace book_test {

namespace {

namespace fs = std::filesystem;
using namespace brivane;
using namespace brivane::engine;
namespace book = brivane::engine::cmd::book;
using engine::testing::document;
using json::Value;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void spit(const fs::path& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// The operating system's text for an error number, as "{path}: {reason}" messages carry it.
std::string os_text(int error) { return std::strerror(error); }

// Runs `f` with writes limited to `bytes` bytes a file (a write past it fails).
template <class F>
auto with_file_limit(rlim_t bytes, F&& f) {
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
    auto result = f();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    return result;
}

// A numbering section.
doc::Section section(std::uint64_t start, std::uint32_t number, doc::NumberStyle style = doc::NumberStyle::Arabic,
                     std::string prefix = {}) {
    doc::Section out;
    out.start = start;
    out.startNumber = number;
    out.style = style;
    out.prefix = std::move(prefix);
    return out;
}

class Books : public ::testing::Test {
protected:
    Session s;
    fs::path dir;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / fmt::format("brivane-book-{}-{}", ::getpid(), info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::string at(const std::string& name) const { return (dir / name).string(); }

    EngineResult<Value> run(const char* id, Value p = Value::object()) { return s.execute(id, p); }
    std::string error(const char* id, Value p = Value::object()) {
        auto r = run(id, std::move(p));
        return r ? "(ok)" : r.error().message();
    }
    Value ok(const char* id, Value p = Value::object()) {
        auto r = run(id, std::move(p));
        EXPECT_TRUE(r) << id << ": " << r.error().message();
        return r ? *r : Value();
    }

    // A member of `pages` pages written as a package; `prepare` runs on it first.
    std::string member(const std::string& name, std::uint64_t pages,
                       const std::function<void(doc::Document&)>& prepare = {}) {
        doc::Document d = document(pages);
        if (prepare) prepare(d);
        const std::string path = at(name);
        spit(path, bytes(d));
        return path;
    }
    static std::string bytes(const doc::Document& d) {
        auto saved = format::save(d);
        EXPECT_TRUE(saved);
        return {saved->begin(), saved->end()};
    }
    static doc::Document read(const std::string& path) {
        const std::string b = slurp(path);
        auto opened = format::from_bytes({reinterpret_cast<const std::uint8_t*>(b.data()), b.size()});
        EXPECT_TRUE(opened) << path;
        return opened ? std::move(opened->document) : doc::Document{};
    }
    // A book at "book.bvbook" with these members added in order.
    void open_book(const std::vector<std::string>& members) {
        ok("book.new", {{"path", at("book.bvbook")}});
        for (const auto& m : members) ok("book.add", {{"path", m}});
    }
    book::Book in_file() {
        auto b = book::parse(slurp(at("book.bvbook")));
        EXPECT_TRUE(b);
        return b ? *b : book::Book{};
    }
};

// ---- the book file

TEST(BookFile, Reading) {
    struct Case {
        const char* text;
        std::vector<std::string> documents;
        std::uint64_t source = 0;
        const char* error = nullptr;
    };
    const Case cases[] = {
        {"{}", {}},
        {R"([["a"], 1])", {"a"}, 1},
        {R"([["a"]])", {"a"}},
        {"[]", {}},
        {R"({"documents": ["one", "two"], "styleSource": 5, "other": {"x": [1]}})", {"one", "two"}, 5},
        {R"({"documents": [], "documents": ["a"]})", {}, 0, "duplicate field `documents` at line 1 column 29"},
        {R"([["a"], 1, 2])", {}, 0, "invalid length 3, expected fewer elements in array at line 1 column 13"},
        {R"({"styleSource": -1})", {}, 0, "invalid value: integer `-1`, expected u64 at line 1 column 19"},
        {R"({"styleSource": 1.5})", {}, 0, "invalid type: floating point `1.5`, expected u64 at line 1 column 20"},
        {R"({"documents": "a"})", {}, 0, "invalid type: string \"a\", expected a sequence at line 1 column 18"},
        {R"("book")", {}, 0, "invalid type: string \"book\", expected struct Book at line 1 column 6"},
        {"{", {}, 0,
         "syntax error while parsing object key - unexpected end of input; expected string literal at line 1 column 1"},
    };
    for (const Case& c : cases) {
        auto b = book::parse(c.text);
        if (c.error) {
            ASSERT_FALSE(b) << c.text;
            EXPECT_EQ(b.error().message(), c.error) << c.text;
            continue;
        }
        ASSERT_TRUE(b) << c.text << ": " << b.error().message();
        EXPECT_EQ(b->documents, c.documents) << c.text;
        EXPECT_EQ(b->styleSource, c.source) << c.text;
        EXPECT_EQ(b->path, "") << c.text;
    }
    // Nesting past the reader's bound is refused, not followed down the stack.
    const std::string deep = R"({"other": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_FALSE(book::parse(deep));
}

TEST(BookFile, TextIsPrettyJson) {
    // What Python's json.dumps(obj, indent=2, ensure_ascii=False) writes.
    EXPECT_EQ(book::file_text({.path = "x", .documents = {}, .styleSource = 0}),
              "{\n  \"documents\": [],\n  \"styleSource\": 0\n}");
    EXPECT_EQ(book::file_text({.path = "x",
                               .documents = {"a/b.qdrl", "\xc3\xa9 \"q\" \\ \x01\t\x7f\xe2\x80\xa8 \xf0\x9f\x98\x80"},
                               .styleSource = UINT64_MAX}),
              "{\n  \"documents\": [\n    \"a/b.qdrl\",\n    \"\xc3\xa9 \\\"q\\\" \\\\ \\u0001\\t\x7f\xe2\x80\xa8 "
              "\xf0\x9f\x98\x80\"\n  ],\n  \"styleSource\": 18446744073709551615\n}");
    const book::Book b{.path = "", .documents = {"x", "y"}, .styleSource = 1};
    EXPECT_EQ(book::parse(book::file_text(b)), b);
}

// ---- availability and parameters

TEST_F(Books, WithoutABook) {
    const char* needing[] = {"book.close",   "book.add",        "book.remove",      "book.styleSource",
                             "book.list",    "book.paginate",   "book.syncStyles",  "book.exportPdf"};
    for (const char* id : needing) {
        EXPECT_EQ(error(id), fmt::format("command `{}` is not available right now: no book open", id));
        const cmd::CommandSpec* row = cmd::find_command(id);
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->edits) << id;
        if (std::string_view(id) == "book.close") continue;
        auto direct = row->run(s, Value::object());
        ASSERT_FALSE(direct) << id;
        EXPECT_EQ(direct.error().message(), "invalid parameters for `book`: no book open") << id;
    }
    // The ten rows in their order, none an edit, all but the listing logged.
    const cmd::CommandSpec* first = cmd::find_command("book.new");
    ASSERT_NE(first, nullptr);
    const char* order[] = {"book.new",  "book.open",     "book.close",      "book.add",       "book.remove",
                           "book.styleSource", "book.list", "book.paginate", "book.syncStyles", "book.exportPdf"};
    for (std::size_t i = 0; i < std::size(order); ++i) {
        EXPECT_EQ(first[i].id, order[i]);
        EXPECT_EQ(first[i].logged, i != 6) << order[i];
    }
    EXPECT_EQ(first[0].menu, (std::vector<std::string_view>{"File", "New"}));
}

TEST_F(Books, RequiredParameters) {
    EXPECT_EQ(error("book.new"), "invalid parameters for `book.new`: `path` required");
    EXPECT_EQ(error("book.new", {{"path", 3}}), "invalid parameters for `book.new`: `path` must be a text");
    EXPECT_EQ(error("book.open", {{"paths", "x"}}),
              "invalid parameters for `book.open`: `paths` is not a parameter of `book.open` (did you mean `path`?)");
    EXPECT_EQ(error("book.open"), "invalid parameters for `book.open`: `path` required");
    open_book({});
    EXPECT_EQ(error("book.add"), "invalid parameters for `book.add`: `path` required");
    EXPECT_EQ(error("book.remove", {{"index", Value()}}), "invalid parameters for `book.remove`: `index` required");
    // An index is a whole number: a sign, a fraction or a text is refused with the parameter named.
    for (const char* id : {"book.remove", "book.styleSource"})
        for (Value index : {Value(-1), Value(1.5), Value("0")})
            EXPECT_EQ(error(id, {{"index", index}}),
                      fmt::format("invalid parameters for `{}`: `index` must be a whole number, 0 or more", id))
                << index;
    EXPECT_EQ(error("book.remove", {{"index", 0}}), "invalid parameters for `book.remove`: no document 0");
    EXPECT_EQ(error("book.styleSource", {{"index", 2}}), "invalid parameters for `book.styleSource`: no document 2");
}

// ---- new, open, close

TEST_F(Books, NewOpenClose) {
    const std::string path = at("first.bvbook");
    EXPECT_EQ(ok("book.new", {{"path", path}}), Value());
    EXPECT_EQ(slurp(path), "{\n  \"documents\": [],\n  \"styleSource\": 0\n}");
    EXPECT_EQ(ok("book.list"), (Value{{"documents", Value::array()}, {"path", path}, {"styleSource", 0}}));

    // A failed write leaves the open book as it was.
    const std::string nowhere = at("missing/x.bvbook");
    EXPECT_EQ(error("book.new", {{"path", nowhere}}), fmt::format("{}: {}", nowhere, os_text(ENOENT)));
    EXPECT_EQ(ok("book.list")["path"], path);

    const std::string other = at("other.bvbook");
    spit(other, R"({"documents": ["a", "b"], "styleSource": 7})");
    EXPECT_EQ(ok("book.open", {{"path", other}}), (Value{{"documents", 2}}));
    EXPECT_EQ(s.book, (book::Book{.path = other, .documents = {"a", "b"}, .styleSource = 7}));
    // Opening writes nothing, nor does closing.
    EXPECT_EQ(slurp(other), R"({"documents": ["a", "b"], "styleSource": 7})");
    EXPECT_EQ(ok("book.close"), Value());
    EXPECT_FALSE(s.book);
    EXPECT_EQ(slurp(other), R"({"documents": ["a", "b"], "styleSource": 7})");

    const std::string absent = at("absent.bvbook");
    EXPECT_EQ(error("book.open", {{"path", absent}}), fmt::format("{}: {}", absent, os_text(ENOENT)));
    const std::string bad = at("bad.bvbook");
    spit(bad, R"({"styleSource": 1, "styleSource": 2})");
    EXPECT_EQ(error("book.open", {{"path", bad}}),
              "invalid parameters for `book.open`: not a book: duplicate field `styleSource` at line 1 column 32");
    const std::string large = at("large.bvbook");
    spit(large, "{}");
    fs::resize_file(large, book::MAX_BOOK_FILE_BYTES + 1);
    EXPECT_EQ(error("book.open", {{"path", large}}), large + ": book file too large");
    EXPECT_EQ(error("book.open", {{"path", dir.string()}}).rfind(dir.string() + ": ", 0), 0u);
    EXPECT_FALSE(s.book);
}

// ---- add, remove, style source

TEST_F(Books, AddPositionsAndFailures) {
    const std::string a = member("a.qdrl", 1), b = member("b.qdrl", 1), c = member("c.qdrl", 1);
    open_book({a, b});
    struct Case {
        Value at;
        std::size_t index;
    };
    const Case cases[] = {{Value(0), 0}, {Value(99), 2}, {Value(1), 1}};
    for (const Case& k : cases) {
        ok("book.add", {{"path", c}, {"at", k.at}});
        auto& members = s.book->documents;
        ASSERT_EQ(members.size(), 3u) << k.at;
        EXPECT_EQ(members[k.index], c) << k.at;
        EXPECT_EQ(in_file().documents, members) << k.at;
        members.erase(members.begin() + static_cast<std::ptrdiff_t>(k.index));
    }
    // A position is a whole number: a sign, a fraction or a text is refused, nothing added.
    for (const Value& at : {Value(-1), Value(1.5), Value("0")}) {
        EXPECT_EQ(error("book.add", {{"path", c}, {"at", at}}),
                  "invalid parameters for `book.add`: `at` must be a whole number, 0 or more")
            << at;
        EXPECT_EQ(s.book->documents.size(), 2u) << at;
    }

    // A member that cannot be read is not added.
    const std::string junk = at("junk.qdrl");
    spit(junk, "not a document");
    const std::string before = slurp(at("book.bvbook"));
    const std::string absent = at("absent.qdrl");
    EXPECT_EQ(error("book.add", {{"path", absent}}), "absent.qdrl is missing (moved or deleted)");
    EXPECT_EQ(error("book.add", {{"path", junk}}), "junk.qdrl could not be read: not a document");
    EXPECT_EQ(s.book->documents.size(), 2u);
    EXPECT_EQ(slurp(at("book.bvbook")), before);

    // A failed write keeps the member in memory, and the book file whole.
    auto failed = with_file_limit(10, [&] { return run("book.add", {{"path", a}}); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), fmt::format("{}: {}", at("book.bvbook"), os_text(EFBIG)));
    EXPECT_EQ(s.book->documents.size(), 3u);
    EXPECT_EQ(slurp(at("book.bvbook")), before);
}

TEST_F(Books, RemoveKeepsTheStyleSource) {
    const std::string a = member("a.qdrl", 1), b = member("b.qdrl", 1), c = member("c.qdrl", 1);
    struct Case {
        std::uint64_t source, removed, after;
    };
    // The source names the same member after an earlier one goes; the first member when it goes.
    const Case cases[] = {{2, 0, 1}, {1, 0, 0}, {0, 0, 0}, {1, 1, 0}, {1, 2, 1}, {2, 2, 0}, {0, 1, 0}};
    for (const Case& k : cases) {
        open_book({a, b, c});
        ok("book.styleSource", {{"index", k.source}});
        EXPECT_EQ(in_file().styleSource, k.source);
        ok("book.remove", {{"index", k.removed}});
        EXPECT_EQ(s.book->styleSource, k.after) << k.source << " " << k.removed;
        EXPECT_EQ(in_file().styleSource, k.after) << k.source << " " << k.removed;
        EXPECT_EQ(in_file().documents.size(), 2u);
    }
    // A source the file named past the end falls back to the first member.
    spit(at("far.bvbook"), fmt::format(R"({{"documents": ["{}", "{}"], "styleSource": 5}})", a, b));
    ok("book.open", {{"path", at("far.bvbook")}});
    ok("book.remove", {{"index", 0}});
    EXPECT_EQ(s.book->styleSource, 0u);

    open_book({a, b});
    EXPECT_EQ(error("book.styleSource", {{"index", 2}}), "invalid parameters for `book.styleSource`: no document 2");
    ok("book.styleSource", {{"index", 1}});
    ok("book.styleSource");
    EXPECT_EQ(in_file().styleSource, 0u);
}

// ---- listing and numbering

TEST_F(Books, ListCountsPages) {
    const std::string a = member("a.qdrl", 3), b = member("b.qdrl", 5), c = member("c.qdrl", 2);
    open_book({a, b, c});
    const auto entry = [](const std::string& path, std::uint64_t pages, std::uint64_t first) {
        return Value{{"firstPage", first}, {"pages", pages}, {"path", path}};
    };
    EXPECT_EQ(ok("book.list"),
              (Value{{"documents", {entry(a, 3, 1), entry(b, 5, 4), entry(c, 2, 9)}},
                     {"path", at("book.bvbook")},
                     {"styleSource", 0}}));
    // An unreadable member counts no pages, and says why; the next starts where it does.
    spit(b, "garbage");
    const Value listed = ok("book.list");
    Value unreadable = entry(b, 0, 4);
    unreadable["missing"] = false;
    unreadable["problem"] = {{"args", {"b.qdrl", "not a document"}},
                             {"forms", {"data", "text"}},
                             {"key", "{} could not be read: {}"}};
    EXPECT_EQ(listed["documents"], (Value{entry(a, 3, 1), unreadable, entry(c, 2, 4)}));
}

// A member whose numbering would pass the last page number stops the pagination there, with the
// member named; the members before it keep their new numbers and it stays as it was.
TEST_F(Books, PaginateStopsAtTheLastPageNumber) {
    const std::string a = member("a.qdrl", 2);
    const std::string b = member("b.qdrl", 4, [](doc::Document& d) { d.sections = {section(2, 4294967295u)}; });
    open_book({a, b});
    const std::string b_bytes = slurp(b);
    EXPECT_EQ(error("book.paginate"),
              "invalid parameters for `book.paginate`: " + b + ": page numbers would pass 4294967295");
    EXPECT_EQ(read(a).sections[0].startNumber, 1u);
    EXPECT_EQ(slurp(b), b_bytes);
}

// A book command checks every member before it writes any: with the third of three missing,
// numbering and synchronising refuse naming it, and the first two files stay byte for byte.
TEST_F(Books, AMissingMemberLeavesEveryFileAsItWas) {
    const std::string a = member("a.qdrl", 3);
    const std::string b = member("b.qdrl", 2);
    const std::string c = member("chap3.qdrl", 2);
    open_book({a, b, c});
    std::filesystem::remove(c);
    const std::string a_bytes = slurp(a), b_bytes = slurp(b);
    for (const char* command : {"book.paginate", "book.syncStyles"}) {
        const std::string refusal = error(command);
        EXPECT_NE(refusal.find("chap3.qdrl"), std::string::npos) << command << ": " << refusal;
        EXPECT_TRUE(slurp(a) == a_bytes) << command;
        EXPECT_TRUE(slurp(b) == b_bytes) << command;
        EXPECT_FALSE(std::filesystem::exists(c)) << command;
    }
    // The listing still counts what it can read.
    EXPECT_EQ(ok("book.list")["documents"][1]["firstPage"], 4);
}

// A member that cannot be read is named with why, by every command that reads the members, and
// the export says it before it writes anything; the listing marks it.
TEST_F(Books, AMemberThatCannotBeReadIsNamedWithWhy) {
    const std::string a = member("chap1.qdrl", 2), b = member("chap2.qdrl", 2), c = member("chap3.qdrl", 2);
    open_book({a, b, c});
    spit(b, "{\"not\": \"a document\"");
    std::filesystem::remove(c);
    const std::string unreadable = "chap2.qdrl could not be read: not a document";
    struct Case {
        const char* command;
        Value params;
    };
    const Case cases[] = {
        {"book.paginate", Value::object()},
        {"book.syncStyles", Value::object()},
        {"book.exportPdf", {{"path", at("book.pdf")}}},
    };
    for (const Case& k : cases) EXPECT_EQ(error(k.command, k.params), unreadable) << k.command;
    EXPECT_FALSE(std::filesystem::exists(at("book.pdf")));
    auto checked = book::check_members(s);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message(), unreadable);
    spit(b, bytes(document(2)));
    EXPECT_EQ(book::check_members(s).error().message(), "chap3.qdrl is missing (moved or deleted)");
    EXPECT_EQ(error("book.exportPdf", {{"path", at("book.pdf")}}), "chap3.qdrl is missing (moved or deleted)");
    const Value listed = ok("book.list")["documents"];
    EXPECT_EQ(listed[2]["missing"], true);
    EXPECT_EQ(listed[2]["problem"]["key"], "{} is missing (moved or deleted)");
    EXPECT_FALSE(listed[1].contains("problem"));
    // Open in the window, a member is read from there: its file is not needed.
    ok("file.open", {{"path", a}});
    ok("file.saveAs", {{"path", c}});
    EXPECT_TRUE(book::check_members(s));
}

TEST_F(Books, PaginateNumbersOn) {
    // b's only section starts on its third page; c has two sections.
    const std::string a = member("a.qdrl", 3);
    const std::string b = member("b.qdrl", 5, [](doc::Document& d) {
        d.sections = {section(2, 20, doc::NumberStyle::UpperRoman, "B-")};
    });
    const std::string c = member("c.qdrl", 2, [](doc::Document& d) {
        d.sections = {section(0, 7, doc::NumberStyle::LowerRoman),
                      section(1, 1)};
    });
    open_book({a, b, c});
    const doc::Document c_before = read(c);
    const std::string book_bytes = slurp(at("book.bvbook"));
    EXPECT_EQ(ok("book.paginate"), (Value{{"pages", 10}}));
    EXPECT_EQ(slurp(at("book.bvbook")), book_bytes);

    const doc::Document da = read(a), db = read(b), dc = read(c);
    ASSERT_EQ(da.sections.size(), 1u);
    EXPECT_EQ(da.sections[0].startNumber, 1u);
    EXPECT_EQ(db.sections, (std::vector<doc::Section>{
                               section(0, 4),
                               section(2, 20, doc::NumberStyle::UpperRoman, "B-")}));
    doc::Section first = c_before.sections[0];
    first.startNumber = 9;
    EXPECT_EQ(dc.sections, (std::vector<doc::Section>{first, c_before.sections[1]}));
    // Nothing else changes.
    doc::Document expect = c_before;
    expect.sections = dc.sections;
    EXPECT_EQ(format::document_text(dc).value_or("a"), format::document_text(expect).value_or("b"));
    // Every member written is a package with its mimetype first.
    for (const auto& path : {a, b, c}) EXPECT_EQ(slurp(path).substr(30, 8), "mimetype") << path;

    // A member that cannot be read stops the command before anything is written: the members
    // before it and after it are untouched.
    open_book({c, a, b});
    spit(a, "garbage");
    const std::string b_bytes = slurp(b), c_bytes = slurp(c);
    EXPECT_EQ(error("book.paginate"), "a.qdrl could not be read: not a document");
    EXPECT_EQ(slurp(c), c_bytes);
    EXPECT_EQ(slurp(b), b_bytes);

    // A failed write leaves the member's file whole.
    open_book({b});
    auto failed = with_file_limit(10, [&] { return run("book.paginate"); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), fmt::format("{}: {}", b, os_text(EFBIG)));
    EXPECT_EQ(slurp(b), b_bytes);

    open_book({});
    EXPECT_EQ(ok("book.paginate"), (Value{{"pages", 0}}));
}

TEST_F(Books, IdmlMembersAreReadNeverWritten) {
    // An IDML package made by the program itself; upper-case extension on purpose.
    const std::string idml = at("two.IDML");
    {
        Session maker;
        maker.add_document(DocState::new_(document(2)));
        ASSERT_TRUE(maker.execute("file.exportIdml", {{"path", idml}}));
    }
    const std::string a = member("a.qdrl", 3);
    // ".idml.bak" is a native document.
    const std::string bak = member("c.idml.bak", 1);
    open_book({a, idml, bak});
    const std::string idml_bytes = slurp(idml);
    EXPECT_EQ(ok("book.list")["documents"][1]["pages"], 2);
    EXPECT_EQ(ok("book.paginate"), (Value{{"pages", 6}, {"skipped", Value::array({idml})}}));
    EXPECT_EQ(slurp(idml), idml_bytes);
    EXPECT_EQ(read(bak).sections[0].startNumber, 6u);
    EXPECT_EQ(ok("book.syncStyles"), (Value{{"skipped", Value::array({idml})}, {"synced", 1}}));
    EXPECT_EQ(slurp(idml), idml_bytes);
    // An IDML member may be the style source.
    ok("book.styleSource", {{"index", 1}});
    EXPECT_EQ(ok("book.syncStyles"), (Value{{"synced", 2}}));

    const std::string broken = at("broken.idml");
    spit(broken, "not a zip");
    EXPECT_EQ(error("book.add", {{"path", broken}}), "broken.idml could not be read: not an IDML package");
}

// ---- styles and swatches

TEST_F(Books, SyncStylesBySourceOrder) {
    using color::SwatchValue;
    const auto rgb = [](float r, float g, float b) { return SwatchValue::Color{color::Color::rgb(r, g, b)}; };
    const auto styles = [](doc::Document& d, std::vector<std::string> paragraph, std::vector<std::string> character,
                           float size) {
        doc::Styles& st = d.styles_mut();
        for (auto& name : paragraph) {
            doc::ParagraphStyle p;
            p.name = std::move(name);
            p.chars.size = size;
            st.paragraph.push_back(std::move(p));
        }
        for (auto& name : character) {
            doc::CharacterStyle c;
            c.name = std::move(name);
            c.chars.size = size;
            st.character.push_back(std::move(c));
        }
    };
    const std::string source = member("src.qdrl", 1, [&](doc::Document& d) {
        styles(d, {"Head", "Body"}, {"Em"}, 20);
        d.swatches.push_back({"Brand", rgb(1, 0, 0), false, true, false});
        d.swatches.push_back({"Kept", rgb(0, 1, 0), false, true, false});
        d.swatches.push_back({"New", rgb(0, 0, 1), false, true, true});
    });
    const std::string other = member("other.qdrl", 1, [&](doc::Document& d) {
        styles(d, {"Body", "Own", "Head"}, {"Em", "Mine"}, 9);
        d.swatches.push_back({"Brand", rgb(0, 0, 0), false, false, false});
        d.swatches.push_back({"Kept", rgb(0.5f, 0.5f, 0.5f), true, false, false});
    });
    open_book({source, other});
    const doc::Document src = read(source), before = read(other);
    const std::string source_bytes = slurp(source);
    EXPECT_EQ(ok("book.syncStyles"), (Value{{"synced", 1}}));
    EXPECT_EQ(slurp(source), source_bytes);
    const doc::Document after = read(other);

    const auto names = [](const auto& list) {
        std::vector<std::string> out;
        for (const auto& s : list) out.push_back(s.name);
        return out;
    };
    std::vector<std::string> paragraph;
    for (const auto& p : before.styles->paragraph)
        if (!src.styles->find_paragraph(p.name)) paragraph.push_back(p.name);
    for (const auto& p : src.styles->paragraph) paragraph.push_back(p.name);
    EXPECT_EQ(names(after.styles->paragraph), paragraph);
    EXPECT_EQ(after.styles->find_paragraph("Body")->chars.size, src.styles->find_paragraph("Body")->chars.size);
    EXPECT_EQ(after.styles->find_paragraph("Own")->chars.size, before.styles->find_paragraph("Own")->chars.size);
    ASSERT_GE(after.styles->character.size(), 2u);
    EXPECT_EQ(after.styles->character.back().name, "Em");
    EXPECT_EQ(after.styles->character.back().chars.size, 20.0);

    const auto swatch = [](const doc::Document& d, std::string_view name) {
        return std::ranges::find(d.swatches, name, &color::Swatch::name);
    };
    // Unlocked: the source's value and flags in its old place; locked: unchanged; missing: appended.
    EXPECT_EQ(swatch(after, "Brand") - after.swatches.begin(), swatch(before, "Brand") - before.swatches.begin());
    EXPECT_EQ(*swatch(after, "Brand"), *swatch(src, "Brand"));
    EXPECT_EQ(*swatch(after, "Kept"), *swatch(before, "Kept"));
    EXPECT_EQ(after.swatches.back(), *swatch(src, "New"));
    EXPECT_EQ(after.swatches.size(), before.swatches.size() + 1);
    // Object styles and the rest stay as they were.
    EXPECT_EQ(after.styles->object, before.styles->object);
    EXPECT_EQ(after.spreads.size(), before.spreads.size());

    // A source past the end, and a book without members.
    ok("book.styleSource", {{"index", 1}});
    s.book->styleSource = 2;
    EXPECT_EQ(error("book.syncStyles"), "invalid parameters for `book.syncStyles`: the book is empty");
    open_book({});
    EXPECT_EQ(error("book.syncStyles"), "invalid parameters for `book.syncStyles`: the book is empty");
}

// ---- one PDF

TEST_F(Books, ExportPdfJoinsMembers) {
    const auto sized = [](double w, double h) {
        return [w, h](doc::Document& d) {
            d.spreads.for_each_mut([&](doc::Shared<doc::Spread>& spread) {
                for (auto& page : doc::make_mut(spread).pages) {
                    page.width = w;
                    page.height = h;
                }
            });
        };
    };
    const std::string a = member("a.qdrl", 2, sized(300, 400));
    const std::string b = member("b.qdrl", 1, sized(500, 200));
    open_book({a, b});
    const Value inline_ = ok("book.exportPdf");
    ASSERT_TRUE(inline_.contains("base64")) << inline_.dump();
    const std::vector<std::uint8_t> pdf = format::base64_decode(inline_["base64"].get<std::string>());
    EXPECT_EQ(inline_["bytes"], pdf.size());
    EXPECT_EQ(inline_["pages"], 3);
    EXPECT_EQ(inline_.size(), 3u);
    EXPECT_EQ(render::pdf_page_count(pdf), 3u);
    const std::pair<double, double> sizes[] = {{300, 400}, {300, 400}, {500, 200}};
    for (std::uint32_t i = 0; i < 3; ++i) {
        auto size = render::pdf_page_size(pdf, i);
        ASSERT_TRUE(size);
        EXPECT_NEAR(size->first, sizes[i].first, 0.01) << i;
        EXPECT_NEAR(size->second, sizes[i].second, 0.01) << i;
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 3u);  // the members and the book: no PDF written

    const std::string out = at("book.pdf");
    const Value written = ok("book.exportPdf", {{"path", out}});
    EXPECT_EQ(written, (Value{{"bytes", fs::file_size(out)}, {"pages", 3}, {"path", out}}));

    // A member that fails stops everything and writes nothing.
    const std::string out2 = at("none.pdf");
    spit(b, "garbage");
    EXPECT_EQ(error("book.exportPdf", {{"path", out2}}), "b.qdrl could not be read: not a document");
    EXPECT_FALSE(fs::exists(out2));

    const std::string nowhere = at("missing/x.pdf");
    open_book({a});
    EXPECT_EQ(error("book.exportPdf", {{"path", nowhere}}), fmt::format("{}: {}", nowhere, os_text(ENOENT)));
    open_book({});
    EXPECT_EQ(error("book.exportPdf"), "nothing to export (no pages selected)");
}

// The book's PDF keeps what each member's own PDF has: its cross-reference links (leading to the
// book's page of their target), its structure tree, its page labels and its bookmarks, under one
// outline entry per member; the book for print too, which stays PDF/X-4.
TEST_F(Books, ExportPdfKeepsWhatEachMembersPdfHas) {
    const auto prepared = [](std::string title, bool roman) {
        return [title, roman](doc::Document& d) {
            d.title = title;
            auto made = d.add_text_frame(doc::SpreadRef::doc(0), {20, 20, 280, 200}, d.layers.front().id,
                                         "Target\nSee \xEE\x80\x8C.", doc::ParaFormat{});
            ASSERT_TRUE(made);
            const auto anchor = d.paragraph_anchor(made->second, 0);
            ASSERT_TRUE(anchor);
            d.story_mut(made->second)->xrefs.for_each_mut([&](doc::Shared<doc::CrossRef>& x) {
                x = std::make_shared<doc::CrossRef>(doc::CrossRef{*anchor, "Page Number"});
            });
            if (roman) {
                doc::Section front, body;
                front.style = doc::NumberStyle::LowerRoman;
                body.start = 2;
                body.startNumber = 1;
                d.sections = {front, body};
            }
            d.bookmarks = {{title + " start", 1, {{title + " inside", 0, {}}}}};
        };
    };
    const std::string a = member("a.qdrl", 3, prepared("Alpha", true));
    const std::string b = member("b.qdrl", 2, prepared("Beta", false));
    const auto decoded = [](const Value& r) { return format::base64_decode(r["base64"].get<std::string>()); };
    const auto opened = [](const std::vector<std::uint8_t>& bytes) {
        auto q = std::make_shared<QPDF>();
        q->processMemoryFile("pdf", reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return q;
    };
    // Each member's own PDF, made as the book makes it: plain and for print (PDF/X-4).
    const char* const standards[] = {"none", "x4"};
    std::vector<std::vector<std::uint8_t>> made[2];
    for (const std::string& m : {a, b}) {
        ok("file.open", {{"path", m}});
        for (std::size_t s = 0; s < 2; ++s)
            made[s].push_back(decoded(ok("file.exportPdf", {{"tagged", true}, {"standard", standards[s]}})));
        ok("file.close");
    }
    open_book({a, b});
    for (std::size_t s = 0; s < 2; ++s) {
        SCOPED_TRACE(standards[s]);
        const auto& own = made[s];
        const std::vector<std::uint8_t> merged =
            decoded(ok("book.exportPdf", {{"tagged", true}, {"standard", standards[s]}}));
        if (s == 1) {
            // The print file is PDF/X-4 still, every page with its trim box, and sound.
            EXPECT_EQ(pdf::pdfx::check_pdfx4(pdf::ByteView(merged.data(), merged.size())), std::vector<std::string>{});
            const std::string path = at("book-x4.pdf");
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(merged.data()), static_cast<std::streamsize>(merged.size()));
            EXPECT_EQ(std::system(fmt::format("qpdf --check '{}' >/dev/null 2>&1", path).c_str()), 0);
        }
        auto book = opened(merged);
        for (auto& p : QPDFPageDocumentHelper(*book).getAllPages())
            if (s == 1) {
                EXPECT_TRUE(p.getObjectHandle().getKey("/TrimBox").isArray());
            }
        auto pages = QPDFPageDocumentHelper(*book).getAllPages();
        ASSERT_EQ(pages.size(), 5u);
        QPDFPageLabelDocumentHelper labels(*book);
        std::size_t first = 0, elements = 0;
        for (std::size_t m = 0; m < own.size(); ++m) {
            auto member = opened(own[m]);
            auto member_pages = QPDFPageDocumentHelper(*member).getAllPages();
            QPDFPageLabelDocumentHelper member_labels(*member);
            for (std::size_t i = 0; i < member_pages.size(); ++i) {
                auto theirs = member_pages[i].getObjectHandle().getKey("/Annots");
                auto ours = pages[first + i].getObjectHandle().getKey("/Annots");
                ASSERT_EQ(ours.isArray(), theirs.isArray()) << m << " " << i;
                if (theirs.isArray()) {
                    ASSERT_EQ(ours.getArrayNItems(), theirs.getArrayNItems());
                    for (int k = 0; k < ours.getArrayNItems(); ++k) {
                        // The target page, by its place in the file.
                        const auto to = ours.getArrayItem(k).getKey("/Dest").getArrayItem(0).getObjGen();
                        const auto was = theirs.getArrayItem(k).getKey("/Dest").getArrayItem(0).getObjGen();
                        EXPECT_EQ(to, pages[first].getObjectHandle().getObjGen());
                        EXPECT_EQ(was, member_pages[0].getObjectHandle().getObjGen());
                        EXPECT_EQ(ours.getArrayItem(k).getKey("/Rect").unparse(),
                                  theirs.getArrayItem(k).getKey("/Rect").unparse());
                    }
                }
                // The same page name: the label's style, prefix and number.
                EXPECT_EQ(labels.getLabelForPage(static_cast<long long>(first + i)).unparse(),
                          member_labels.getLabelForPage(static_cast<long long>(i)).unparse())
                    << m << " " << i;
            }
            auto tree = member->getRoot().getKey("/StructTreeRoot");
            ASSERT_TRUE(tree.isDictionary());
            elements += tree.getKey("/K").isArray() ? static_cast<std::size_t>(tree.getKey("/K").getArrayNItems()) : 1;
            first += member_pages.size();
        }
        EXPECT_EQ(labels.getLabelForPage(0).getKey("/S").unparse(), "/r");
        // One root holding every member's elements, each page finding its own through the parent tree.
        auto tree = book->getRoot().getKey("/StructTreeRoot");
        ASSERT_TRUE(tree.isDictionary());
        EXPECT_EQ(static_cast<std::size_t>(tree.getKey("/K").getArrayNItems()), elements);
        std::set<long long> keys;
        for (auto& p : pages) {
            auto key = p.getObjectHandle().getKey("/StructParents");
            if (key.isInteger()) {
                EXPECT_TRUE(keys.insert(key.getIntValue()).second);
            }
        }
        EXPECT_EQ(keys.size(), 5u);
        QPDFNumberTreeObjectHelper parents(tree.getKey("/ParentTree"), *book);
        for (const long long k : keys) EXPECT_TRUE(parents.hasIndex(k)) << k;
        // The outline: a member's entry at its first page, its bookmarks under it.
        QPDFOutlineDocumentHelper outline(*book);
        auto top = outline.getTopLevelOutlines();
        ASSERT_EQ(top.size(), 2u);
        EXPECT_EQ(top[0].getTitle(), "Alpha");
        EXPECT_EQ(top[1].getTitle(), "Beta");
        EXPECT_EQ(top[1].getDest().getArrayItem(0).getObjGen(), pages[3].getObjectHandle().getObjGen());
        ASSERT_EQ(top[1].getKids().size(), 1u);
        EXPECT_EQ(top[1].getKids()[0].getTitle(), "Beta start");
        EXPECT_EQ(top[1].getKids()[0].getDest().getArrayItem(0).getObjGen(), pages[4].getObjectHandle().getObjGen());
        EXPECT_EQ(top[1].getKids()[0].getKids()[0].getTitle(), "Beta inside");
    }
}

// The book's PDF names every Preflight finding of every member, with its page and the member's
// file, as a single document's export does, and counts their errors: a member read from its
// file and a member open in the window alike.
TEST_F(Books, ExportPdfNamesEveryMembersFindings) {
    const auto with_text = [](std::string text, geom::Rect rect, std::string family) {
        return [=](doc::Document& d) {
            doc::ParaFormat f;
            f.chars.mut().fontFamily = family;
            ASSERT_TRUE(d.add_text_frame(doc::SpreadRef::doc(0), rect, d.layers.front().id, text, f));
        };
    };
    // One line's room for two paragraphs: the second runs over.
    const std::string a = member("a.qdrl", 1, with_text("One\nTwo", {36, 36, 300, 58}, "Source Serif 4"));
    const std::string b = member("b.qdrl", 2, with_text("Words", {36, 36, 300, 200}, "Nowhere Sans"));
    const std::string c = member("c.qdrl", 1);
    open_book({a, b, c});
    const std::vector<std::string> expected = {"a.qdrl: the story ending on page 1 is overset",
                                               "b.qdrl: Missing font: Nowhere Sans (page 1)"};
    for (const bool opened : {false, true}) {
        if (opened) ok("file.open", {{"path", b}});
        const Value r = ok("book.exportPdf");
        EXPECT_EQ(r["preflightErrors"], 2u) << opened << r.dump();
        const Value& warnings = r["warnings"];
        for (const std::string& w : expected)
            EXPECT_NE(std::find(warnings.begin(), warnings.end(), Value(w)), warnings.end())
                << opened << ": " << w << " in " << warnings.dump();
        // Each also as its template, the member's name first, for the interface to translate.
        const Value& reasons = r["warningReasons"];
        EXPECT_NE(std::find(reasons.begin(), reasons.end(),
                            Value{{"args", {"b.qdrl", "Nowhere Sans", "1"}}, {"key", "{}: Missing font: {} (page {})"}}),
                  reasons.end())
            << reasons.dump();
    }
}

// The book's commands never contradict the documents open in the window: while an open member
// has unsaved changes the commands that write members refuse; a clean open member takes what
// they wrote (a later save keeps the new numbers); the book's PDF shows an open member as it
// stands, and carries the book's name as its title.
TEST_F(Books, MembersOpenInTheWindow) {
    const auto with_text = [](std::string text) {
        return [text](doc::Document& d) {
            ASSERT_TRUE(d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 200}, d.layers.front().id, text,
                                         doc::ParaFormat{}));
        };
    };
    const std::string a = member("a.qdrl", 2, with_text("Alpha"));
    const std::string b = member("b.qdrl", 3, with_text("Beta"));
    open_book({a, b});
    ok("file.open", {{"path", b}});
    DocState& open = *s.active_state();
    const doc::StoryId story = open.doc->stories.begin()->first;

    // Open and changed: numbering and synchronising refuse, the files stay as they were.
    doc::Document typed = open.doc->clone();
    ASSERT_TRUE(typed.set_story_text(story, "Beta typed"));
    open.doc = std::make_shared<const doc::Document>(std::move(typed));
    ASSERT_TRUE(open.unsaved());
    const std::string b_bytes = slurp(b);
    const std::string refusal = fmt::format("{} has unsaved changes: save or revert it first", b);
    EXPECT_EQ(error("book.paginate"), "invalid parameters for `book.paginate`: " + refusal);
    EXPECT_EQ(error("book.syncStyles"), "invalid parameters for `book.syncStyles`: " + refusal);
    EXPECT_EQ(slurp(b), b_bytes);
    EXPECT_TRUE(open.unsaved());
    // Its PDF shows what was typed, not the older file; the title is the book's name.
    const std::string out = at("book.pdf");
    ok("book.exportPdf", {{"path", out}});
    const auto shell = [](const std::string& command) {
        std::string text;
        if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
            char buf[4096];
            while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
            ::pclose(pipe);
        }
        return text;
    };
    const std::string text = shell(fmt::format("pdftotext '{}' -", out));
    EXPECT_NE(text.find("Alpha"), std::string::npos) << text;
    EXPECT_NE(text.find("Beta typed"), std::string::npos) << text;
    const std::string info = shell(fmt::format("pdfinfo '{}'", out));
    EXPECT_NE(info.find("Title:           book\n"), std::string::npos) << info;

    // Open and clean: numbered, the open document takes the file's numbers and stays clean, so
    // that saving it again keeps them.
    ok("file.save");
    ASSERT_FALSE(open.unsaved());
    const std::size_t steps = open.history.undo.size();
    const DocPtr numbered_before = open.doc;
    EXPECT_EQ(ok("book.paginate"), (Value{{"pages", 5}}));
    ASSERT_EQ(open.doc->sections.size(), 1u);
    EXPECT_EQ(open.doc->sections[0].startNumber, 3u);
    EXPECT_FALSE(open.unsaved());
    EXPECT_EQ(open.doc->story(story)->text, "Beta typed");
    // Its undo history is kept, with the numbering as its newest step: undone, the document
    // shows what it held before and differs from its file; redone, it is the file again.
    ASSERT_EQ(open.history.undo.size(), steps + 1);
    EXPECT_EQ(open.history.undo.back().label, "Update Numbering");
    EXPECT_EQ(open.history.undo.back().doc, numbered_before);
    ok("edit.undo");
    EXPECT_EQ(open.doc, numbered_before);
    EXPECT_TRUE(open.unsaved());
    ok("edit.redo");
    EXPECT_EQ(open.doc->sections[0].startNumber, 3u);
    EXPECT_FALSE(open.unsaved());
    ok("file.save");
    EXPECT_EQ(read(b).sections.at(0).startNumber, 3u);
    EXPECT_EQ(read(a).sections.at(0).startNumber, 1u);
    // Synchronising writes the open member's file and the open document alike.
    ok("book.styleSource", {{"index", 0}});
    {
        doc::Document source = read(a);
        doc::ParagraphStyle shared;
        shared.name = "Shared";
        source.styles_mut().paragraph.push_back(shared);
        spit(a, bytes(source));
    }
    ok("book.syncStyles");
    const auto has_shared = [](const doc::Document& d) {
        return std::ranges::any_of(d.styles->paragraph, [](const doc::ParagraphStyle& p) { return p.name == "Shared"; });
    };
    EXPECT_TRUE(has_shared(read(b)));
    EXPECT_TRUE(has_shared(*open.doc));
    EXPECT_FALSE(open.unsaved());
}

// The book's PDF for print: each member's bleed kept as boxes, not only as drawn area, and the
// standard asked for carried by the joined file itself (PDF/X-4 passing its check, PDF/A-2b
// with its output intent and identification).
TEST_F(Books, ExportPdfForPrint) {
    const auto bled = [](double w, double h) {
        return [w, h](doc::Document& d) {
            d.settings.mut().bleed = {9, 9, 9, 9};
            d.spreads.for_each_mut([&](doc::Shared<doc::Spread>& spread) {
                for (auto& page : doc::make_mut(spread).pages) {
                    page.width = w;
                    page.height = h;
                }
            });
        };
    };
    const std::string a = member("a.qdrl", 2, bled(300, 400));
    const std::string b = member("b.qdrl", 1, bled(500, 200));
    open_book({a, b});
    const auto shell = [](const std::string& command) {
        std::string text;
        if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
            char buf[4096];
            while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
            ::pclose(pipe);
        }
        return text;
    };
    const std::string out = at("book.pdf");
    ok("book.exportPdf", {{"path", out}, {"bleed", true}, {"standard", "x4"}});
    const std::string file = slurp(out);
    const pdf::ByteView bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    EXPECT_EQ(pdf::pdfx::check_pdfx4(bytes), std::vector<std::string>{});
    // pdfinfo's lines with every run of spaces as one.
    const auto info = [&](const std::string& options) {
        std::string text = shell(fmt::format("pdfinfo {} '{}'", options, out)), single;
        for (char c : text)
            if (c != ' ' || single.empty() || single.back() != ' ') single.push_back(c);
        return single;
    };
    const std::string boxes = info("-box -f 1 -l 3");
    for (const char* line : {"Page 1 MediaBox: 0.00 0.00 318.00 418.00", "Page 1 BleedBox: 0.00 0.00 318.00 418.00",
                             "Page 1 TrimBox: 9.00 9.00 309.00 409.00", "Page 2 TrimBox: 9.00 9.00 309.00 409.00",
                             "Page 3 MediaBox: 0.00 0.00 518.00 218.00", "Page 3 BleedBox: 0.00 0.00 518.00 218.00",
                             "Page 3 TrimBox: 9.00 9.00 509.00 209.00", "PDF version: 1.6", "PDF subtype: PDF/X-4"})
        EXPECT_NE(boxes.find(line), std::string::npos) << line << "\n" << boxes;

    ok("book.exportPdf", {{"path", out}, {"standard", "a2b"}});
    const std::string archive = slurp(out);
    EXPECT_NE(archive.find("/GTS_PDFA1"), std::string::npos);
    const std::string meta = shell(fmt::format("pdfinfo -meta '{}'", out));
    EXPECT_NE(meta.find("pdfaid:part>2<"), std::string::npos) << meta;
    EXPECT_NE(meta.find("pdfaid:conformance>B<"), std::string::npos) << meta;
    // Without bleed asked for, the pages are cut at the trim.
    EXPECT_NE(info("-box -f 1 -l 1").find("Page 1 MediaBox: 0.00 0.00 300.00 400.00"), std::string::npos);
}

// Update Numbering brings each member's table of contents to the member's new page numbers.
TEST_F(Books, PaginateUpdatesTablesOfContents) {
    const std::string a = member("a.qdrl", 2);
    const std::string b = member("b.qdrl", 2, [](doc::Document& d) {
        doc::ParagraphStyle h1;
        h1.name = "H1";
        d.styles_mut().paragraph.push_back(h1);
        doc::ParaFormat heading;
        heading.style = "H1";
        ASSERT_TRUE(d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 100}, d.layers.front().id, "Chapitre",
                                     heading));
    });
    ok("file.open", {{"path", b}});
    ok("toc.generate", {{"styles", {"H1"}}, {"page", 2}, {"title", ""}});
    ok("file.save");
    ok("file.close");
    const auto contents = [&] {
        const doc::Document d = read(b);
        return d.toc ? d.story(d.toc->story)->text.str() : std::string("(none)");
    };
    EXPECT_EQ(contents(), "Chapitre\t1");
    open_book({a, b});
    EXPECT_EQ(ok("book.paginate"), (Value{{"pages", 4}}));
    EXPECT_EQ(contents(), "Chapitre\t3");
}

// Update Numbering brings each member's index to the member's new page numbers too.
TEST_F(Books, PaginateUpdatesIndexes) {
    const std::string a = member("a.qdrl", 2);
    const std::string b = member("b.qdrl", 2, [](doc::Document& d) {
        const auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 100}, d.layers.front().id, "Chapitre",
                                           doc::ParaFormat{});
        ASSERT_TRUE(made);
        d.story_mut(made->second)->insert_index_ref(0, {{"Chapitre"}, {}, {}});
    });
    ok("file.open", {{"path", b}});
    ok("index.generate", {{"page", 2}, {"title", ""}, {"sectionHeadings", false}});
    ok("file.save");
    ok("file.close");
    const auto index = [&] {
        const doc::Document d = read(b);
        return d.index ? d.story(d.index->story)->text.str() : std::string("(none)");
    };
    EXPECT_EQ(index(), "Chapitre  1");
    open_book({a, b});
    EXPECT_EQ(ok("book.paginate"), (Value{{"pages", 4}}));
    EXPECT_EQ(index(), "Chapitre  3");
}

}  // namespace

}  // namespace book_test
