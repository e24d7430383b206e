// The programs that read nothing write the same output on every run, never
// wait for input, and leave whatever standard input holds alone.
#include "dialogue.hpp"

#include <tuple>

namespace {

using console::Input;
using console::Output;

struct Fixture {
    const char* program;
    const char* output;  // the complete output, byte for byte
};

void PrintTo(const Fixture& f, std::ostream* os) { *os << f.program; }

const Fixture star_triangle{
    "star_triangle",
    " * \n"
    " *  * \n"
    " *  *  * \n"
    " *  *  *  * \n"
    " *  *  *  *  * \n",
};

const Fixture loop_break{
    "loop_break",
    "The value of i is: 0\n"
    "The value of j is: 2\n"
    "The value of i is: 0\n"
    "The value of j is: 1\n"
    "The values of i and j are equal\n"
    "Exit the inner loop\n"
    "The value of i is: 1\n"
    "The value of j is: 2\n"
    "The values of i and j are equal\n"
    "Exit the inner loop\n",
};

const Fixture loop_continue{
    "loop_continue",
    " The value of i is: 0\n"
    " The value of j is: 2\n"
    " The value of i is: 0\n"
    " The value of j is: 1\n"
    "The values of i and j are equal\n"
    "Exit the inner loop\n"
    " The value of i is: 1\n"
    " The value of j is: 2\n"
    "The values of i and j are equal\n"
    " The value of i is: 1\n"
    " The value of j is: 0\n"
    "Exit the inner loop\n"
    "The values of i and j are equal\n"
    " The value of i is: 2\n"
    " The value of j is: 1\n"
    " The value of i is: 2\n"
    " The value of j is: 0\n"
    "Exit the inner loop\n",
};

// The only output of all the programs whose last text has no line end.
const Fixture goto_stop{
    "goto_stop",
    "The value of i is: 1\n"
    "The value of i is: 2\n"
    "The value of i is: 3\n"
    "The value of i is: 4\n"
    "Label is encountered",
};

const Fixture fixtures[] = {star_triangle, loop_break, loop_continue, goto_stop};

// Standard input as the program may find it: with the text given (which it
// must leave alone), empty, /dev/null, closed, or an open pipe never written.
struct StandardInput {
    const char* name;
    Input kind;
    const char* text;
};

void PrintTo(const StandardInput& in, std::ostream* os) { *os << in.name; }

const StandardInput inputs[] = {
    {"open_pipe", Input::open_pipe, ""}, {"closed", Input::closed, ""},
    {"dev_null", Input::dev_null, ""},   {"empty", Input::text, ""},
    {"numbers", Input::text, "5\n7\n"},
};

class FixedOutput : public testing::TestWithParam<std::tuple<Fixture, StandardInput>> {};

// An open pipe that is never written is the no-wait check: a program that
// tried to read would hang on it until the time limit.
TEST_P(FixedOutput, IsTheSameWhateverStandardInputIs)
{
    auto [fixture, in] = GetParam();
    dialogue::expect_result(console::run(console::program(fixture.program), in.kind, Output::pipe, in.text),
                            fixture.output);
}

INSTANTIATE_TEST_SUITE_P(Programs, FixedOutput,
                         testing::Combine(testing::ValuesIn(fixtures), testing::ValuesIn(inputs)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).program) + "_" +
                                    std::get<1>(info.param).name;
                         });

class FixedOutputToFile : public testing::TestWithParam<Fixture> {};

// Standard output is fully buffered to a file: what has no line end must
// still be written out in full when the program ends.
TEST_P(FixedOutputToFile, IsWrittenInFull)
{
    dialogue::expect_result(
        console::run(console::program(GetParam().program), Input::open_pipe, Output::file),
        GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Programs, FixedOutputToFile, testing::ValuesIn(fixtures),
                         [](const auto& info) { return std::string(info.param.program); });

}  // namespace
