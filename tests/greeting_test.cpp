// The two greeting programs side by side: the same choices, the same texts,
// and only the fall-through between branches tells them apart.
#include "dialogue.hpp"

namespace {

const std::string greeting_fallthrough = console::program("greeting_fallthrough");
const std::string greeting_select = console::program("greeting_select");

struct Choice {
    const char* input;
    std::string fallthrough;  // what greeting_fallthrough writes after its prompt
    std::string select;       // what greeting_select writes after its prompt
};

void PrintTo(const Choice& c, std::ostream* os) { *os << testing::PrintToString(c.input); }

const std::string prompt = "Enter a number\n";
const std::string morning = "GOOD MORNING\n", afternoon = "GOOD AFTERNOON\n", evening = "GOOD EVENING\n",
                  night = "GOOD NIGHT\n", nice_day = "HAVE A NICE DAY\n";

class Greeting : public testing::TestWithParam<Choice> {};

TEST_P(Greeting, FallthroughWritesEveryLaterGreetingSelectOnlyItsOwn)
{
    dialogue::expect_run(greeting_fallthrough, GetParam().input, prompt + GetParam().fallthrough);
    dialogue::expect_run(greeting_select, GetParam().input, prompt + GetParam().select);
}

const std::string from_morning = morning + afternoon + evening + night + nice_day;
const std::string from_afternoon = afternoon + evening + night + nice_day;
const std::string from_evening = evening + night + nice_day;
const std::string from_night = night + nice_day;

const Choice choices[] = {
    {"1\n", from_morning, morning},        {"2\n", from_afternoon, afternoon},
    {"3\n", from_evening, evening},        {"4\n", from_night, night},
    {"0\n", nice_day, nice_day},           {"5\n", nice_day, nice_day},
    {"-1\n", nice_day, nice_day},          {"2147483647\n", nice_day, nice_day},
    {"-2147483648\n", nice_day, nice_day},
};
INSTANTIATE_TEST_SUITE_P(Choices, Greeting, testing::ValuesIn(choices));

// Odd input: the read takes what it can; what it cannot take is the default.
const Choice odd_input[] = {
    {"  +4\n", from_night, night},
    {"\n\n04\n", from_night, night},
    {"3abc\n", from_evening, evening},
    {"2.7\n", from_afternoon, afternoon},
    {"0x3\n", nice_day, nice_day},
    {"4294967297\n", nice_day, nice_day},  // too large: the largest int, not 1
    {"-4294967295\n", nice_day, nice_day},
    {"abc\n", nice_day, nice_day},
    {"-\n", nice_day, nice_day},
    {"", nice_day, nice_day},
    {" \n \n", nice_day, nice_day},
};
INSTANTIATE_TEST_SUITE_P(OddInput, Greeting, testing::ValuesIn(odd_input));

}  // namespace
