// What every program does alike: its prompt is out before it waits for the
// answer, and a write that fails shows in its exit status.
#include "dialogue.hpp"

namespace {

struct Prompted {
    const char* program;
    const char* prompt;
    const char* answer;
    const char* rest;  // what the program writes after the answer
};

void PrintTo(const Prompted& p, std::ostream* os) { *os << p.program; }

class PromptBeforeWait : public testing::TestWithParam<Prompted> {};

TEST_P(PromptBeforeWait, PromptArrivesBeforeTheProgramWaitsForItsAnswer)
{
    const auto& p = GetParam();
    dialogue::expect_dialogue(console::program(p.program), {{p.prompt, p.answer}}, p.rest);
}

const Prompted reading_programs[] = {
    {"salary_tax", "Enter salary:\n", "25000\n", "Tax payable: 2% of the salary=500\nNet salary: 24500\n"},
    {"grade_points", "Enter the points scored\n", "84\n", "Grade B\n"},
    {"compare_two", "Enter two numbers\n", "20 10\n", "a is greater than b\n"},
    {"greeting_fallthrough", "Enter a number\n", "4\n", "GOOD NIGHT\nHAVE A NICE DAY\n"},
    {"greeting_select", "Enter a number\n", "3\n", "GOOD EVENING\n"},
    {"power_steps", "Enter number\n", "-4\n", "-4\n16\n-64\n"},
    {"times_table", "Enter a number\n", "7\n",
     "The multiplication table is as follows: \n7\n14\n21\n28\n35\n42\n49\n56\n63\n70\n"},
};
INSTANTIATE_TEST_SUITE_P(ReadingPrograms, PromptBeforeWait, testing::ValuesIn(reading_programs),
                         [](const auto& info) { return std::string(info.param.program); });

class FailedWrite : public testing::TestWithParam<std::string> {};

// Standard output on /dev/full: every write fails, and the program must not
// report success.
TEST_P(FailedWrite, ExitsWithStatus1)
{
    auto result = console::run(console::program(GetParam()), console::Input::text, console::Output::dev_full,
                               "25000 30\n");
    dialogue::expect_result(result, "", 1);
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, FailedWrite, testing::ValuesIn(console::programs()),
                         [](const auto& info) { return info.param; });

}  // namespace
