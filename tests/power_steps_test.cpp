#include "dialogue.hpp"

namespace {

using dialogue::Case;

const std::string power_steps = console::program("power_steps");

// The whole output for the three powers given.
std::string powers(long long first, long long second, long long third)
{
    return "Enter number\n" + std::to_string(first) + "\n" + std::to_string(second) + "\n" +
           std::to_string(third) + "\n";
}

class PowerSteps : public testing::TestWithParam<Case> {};

TEST_P(PowerSteps, WritesTheFirstThreePowersOfTheNumberRead)
{
    dialogue::expect_run(power_steps, GetParam().input, GetParam().output);
}

const Case small_powers[] = {
    {"3\n", "Enter number\n3\n9\n27\n"},
    {"-4\n", "Enter number\n-4\n16\n-64\n"},
    {"0\n", powers(0, 0, 0)},
    {"1\n", powers(1, 1, 1)},
    {"-1\n", powers(-1, 1, -1)},
    {"2\n", powers(2, 4, 8)},
    {"-2\n", powers(-2, 4, -8)},
    {"10\n", powers(10, 100, 1000)},
    {"1290\n", powers(1290, 1664100, 2146689000)},
    {"-1290\n", powers(-1290, 1664100, -2146689000)},
};
INSTANTIATE_TEST_SUITE_P(Powers, PowerSteps, testing::ValuesIn(small_powers));

// Powers beyond the int range wrap to their low 32 bits; a wrapped square is
// multiplied on in its wrapped form.
const Case wrapping[] = {
    {"1291\n", powers(1291, 1666681, -2143282125)},       {"-1291\n", powers(-1291, 1666681, 2143282125)},
    {"2000\n", powers(2000, 4000000, -589934592)},        {"46340\n", powers(46340, 2147395600, 214822976)},
    {"46341\n", powers(46341, -2147479015, -1932785795)}, {"65536\n", powers(65536, 0, 0)},
    {"2147483647\n", powers(2147483647, 1, 2147483647)},  {"-2147483648\n", powers(-2147483648, 0, 0)},
};
INSTANTIATE_TEST_SUITE_P(Wrapping, PowerSteps, testing::ValuesIn(wrapping));

// Odd input: the read takes what it can, and three powers are written in every case.
const Case odd_input[] = {
    {"2.5\n", powers(2, 4, 8)},
    {"12abc\n", powers(12, 144, 1728)},
    {"0x10\n", powers(0, 0, 0)},
    {"\n\n  +3\n", powers(3, 9, 27)},
    {"+\n", powers(0, 0, 0)},
    {"abc\n", powers(0, 0, 0)},
    {"4294967297\n", powers(2147483647, 1, 2147483647)},
    {"-99999999999\n", powers(-2147483648, 0, 0)},
    {"", powers(0, 0, 0)},
};
INSTANTIATE_TEST_SUITE_P(OddInput, PowerSteps, testing::ValuesIn(odd_input));

}  // namespace
