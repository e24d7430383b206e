// Every program's guide, PROGRAM/README.md, shows terminal sessions: fenced
// "console" blocks whose first line is "$ " and the command, and whose other
// lines are the screen, typed answers included, as the terminal shows it.
// Each session is replayed on a real terminal and must show exactly that.
#include "dialogue.hpp"
#include "terminal.hpp"

#include <fstream>
#include <vector>

namespace {

struct Session {
    int line;             // of the command, in the guide
    std::string command;  // what follows "$ "
    std::string screen;   // every line after the command, each with its line end
};

std::vector<Session> sessions(std::istream& guide)
{
    std::vector<Session> found;
    Session* open = nullptr;
    int number = 0;
    for (std::string line; std::getline(guide, line);) {
        ++number;
        if (!open && line == "```console") {
            open = &found.emplace_back(Session{number + 1, {}, {}});
            if (std::getline(guide, line) && line.starts_with("$ "))
                open->command = line.substr(2);
            ++number;
        } else if (open && line.starts_with("```")) {
            open = nullptr;
        } else if (open) {
            open->screen += line + "\n";
        }
    }
    return found;
}

class Guide : public testing::TestWithParam<std::string> {};

TEST_P(Guide, EverySessionReplaysOnATerminal)
{
    const std::string& program = GetParam();
    std::ifstream guide(console::source(program + "/README.md"));
    ASSERT_TRUE(guide) << program << "/README.md cannot be read";
    const auto found = sessions(guide);
    ASSERT_FALSE(found.empty()) << program << "/README.md shows no terminal session";

    for (const Session& session : found) {
        SCOPED_TRACE(program + "/README.md:" + std::to_string(session.line));
        EXPECT_EQ(session.command, "build/default/bin/" + program);
        auto result = terminal::replay(console::program(program), session.screen);
        // After output with no final line end, the shell's next prompt
        // follows on the same line.
        if (!result.out.empty() && result.out.back() != '\n')
            result.out += "$\n";
        dialogue::expect_result(result, session.screen);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Guide, testing::ValuesIn(console::programs()),
                         [](const auto& info) { return info.param; });

}  // namespace
