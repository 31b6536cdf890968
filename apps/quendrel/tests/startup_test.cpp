#include <gtest/gtest.h>

#include "startup.h"

using quendrel::parse_launch_args;

TEST(LaunchArgs, ScansSwitchesAndPaths) {
    struct Case {
        std::vector<std::string> args;
        const char* env;
        bool version;
        std::optional<uint16_t> port;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {{"--version"}, nullptr, true, std::nullopt, {}},
        {{"a.qdrl", "--version", "b.qdrl"}, nullptr, true, std::nullopt, {"a.qdrl"}},
        {{"--control", "--version"}, nullptr, false, std::nullopt, {}},
        {{"--control"}, "9000", false, std::nullopt, {}},
        {{}, "9000", false, 9000, {}},
        {{"--control", "0"}, nullptr, false, 0, {}},
        {{"--control", "70000"}, nullptr, false, std::nullopt, {}},
        {{"--control", "1", "--control", "2"}, nullptr, false, 2, {}},
        {{"-x", "doc.qdrl"}, nullptr, false, std::nullopt, {"-x", "doc.qdrl"}},
        {{}, "12ab", false, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto got = parse_launch_args(c.args, c.env);
        EXPECT_EQ(got.version, c.version);
        EXPECT_EQ(got.control, c.port);
        EXPECT_EQ(got.paths, c.paths);
    }
}
