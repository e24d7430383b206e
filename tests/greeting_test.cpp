// The two greeting programs side by side: the same choices, the same texts,
// and only the fall-through between branches tells them apart.
#include "dialogue.hpp"

#include <tuple>

namespace {

const std::string greeting_fallthrough = "greeting_fallthrough";
const std::string greeting_select = "greeting_select";

struct Choice {
    const char* input;
    std::string fallthrough;  // what greeting_fallthrough writes after its prompt
    std::string select;       // what greeting_select writes after its prompt
};

void PrintTo(const Choice& c, std::ostream* os) { *os << testing::PrintToString(c.input); }

const std::string prompt = "Enter a number\n";
const std::string morning = "GOOD MORNING\n", afternoon = "GOOD AFTERNOON\n", evening = "GOOD EVENING\n",
                  night = "GOOD NIGHT\n", nice_day = "HAVE A NICE DAY\n";

// Each choice is run through both programs, each case named after its
// program and the choice's row: greeting_fallthrough_0, greeting_select_0, ...
class Greeting : public testing::TestWithParam<std::tuple<Choice, std::string>> {};

TEST_P(Greeting, WritesTheGreetingsOfTheChoice)
{
    auto [choice, program] = GetParam();
    const std::string& greetings = program == greeting_fallthrough ? choice.fallthrough : choice.select;
    dialogue::expect_run(console::program(program), choice.input, prompt + greetings);
}

template <std::size_t rows>
auto in_both_programs(const Choice (&choices)[rows])
{
    return testing::Combine(testing::ValuesIn(choices),
                            testing::Values(greeting_fallthrough, greeting_select));
}

std::string case_name(const testing::TestParamInfo<Greeting::ParamType>& info)
{
    return std::get<1>(info.param) + "_" + std::to_string(info.index / 2);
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
INSTANTIATE_TEST_SUITE_P(Choices, Greeting, in_both_programs(choices), case_name);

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
INSTANTIATE_TEST_SUITE_P(OddInput, Greeting, in_both_programs(odd_input), case_name);

}  // namespace
