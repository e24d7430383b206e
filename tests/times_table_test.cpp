/*
 * Runs the times_table program once per case and compares what it writes with a complete expected
 * output. Each case pairs an input with that output, mostly built by a helper that puts the two
 * fixed lines before ten products. Three parameter sets feed the one test body: products that fit
 * an int, products that wrap, and input that is not a plain number.
 */
#include "dialogue.hpp"

namespace {

using dialogue::Case;

const std::string times_table = console::program("times_table");

// The whole output for the ten products given.
std::string table(std::initializer_list<long long> products)
{
    std::string out = "Enter a number\nThe multiplication table is as follows: \n";
    // Products are written as given, with no wrapping done here, so a case must list the values
    // already reduced to the int range.
    for (long long product : products)
        out += std::to_string(product) + "\n";
    return out;
}

class TimesTable : public testing::TestWithParam<Case> {};

TEST_P(TimesTable, WritesTheTenMultiplesOfTheNumberRead)
{
    // The expected output already holds the prompt and heading, so nothing is put before it.
    dialogue::expect_run(times_table, GetParam().input, GetParam().output);
}

// The first case spells out its text without table(), so a wrong fixed line in that helper cannot
// go unnoticed. 214748364 is the largest number whose ten multiples all fit: times 10 it gives
// 2147483640.
const Case multiples[] = {
    {"7\n", "Enter a number\nThe multiplication table is as follows: \n"
            "7\n14\n21\n28\n35\n42\n49\n56\n63\n70\n"},
    {"0\n", table({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
    {"1\n", table({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
    {"-1\n", table({-1, -2, -3, -4, -5, -6, -7, -8, -9, -10})},
    {"-3\n", table({-3, -6, -9, -12, -15, -18, -21, -24, -27, -30})},
    {"214748364\n", table({214748364, 429496728, 644245092, 858993456, 1073741820, 1288490184, 1503238548,
                           1717986912, 1932735276, 2147483640})},
};
INSTANTIATE_TEST_SUITE_P(Multiples, TimesTable, testing::ValuesIn(multiples));

// Products beyond the int range wrap to their low 32 bits.
const Case wrapping[] = {
    {"214748365\n", table({214748365, 429496730, 644245095, 858993460, 1073741825, 1288490190, 1503238555,
                           1717986920, 1932735285, -2147483646})},
    {"-214748365\n", table({-214748365, -429496730, -644245095, -858993460, -1073741825, -1288490190,
                            -1503238555, -1717986920, -1932735285, 2147483646})},
    {"2147483647\n",
     table({2147483647, -2, 2147483645, -4, 2147483643, -6, 2147483641, -8, 2147483639, -10})},
    {"-2147483648\n",
     table({-2147483648, 0, -2147483648, 0, -2147483648, 0, -2147483648, 0, -2147483648, 0})},
    {"1073741824\n", table({1073741824, -2147483648, -1073741824, 0, 1073741824, -2147483648, -1073741824, 0,
                            1073741824, -2147483648})},
};
// For example, 214748365 times 10 is 2147483650, and taking away 4294967296 leaves -2147483646.
INSTANTIATE_TEST_SUITE_P(Wrapping, TimesTable, testing::ValuesIn(wrapping));

// Odd input: the read takes what it can, and the table is written in every case.
const Case odd_input[] = {
    {"12abc\n", table({12, 24, 36, 48, 60, 72, 84, 96, 108, 120})},
    {"2.5\n", table({2, 4, 6, 8, 10, 12, 14, 16, 18, 20})},
    {"0x10\n", table({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
    {"010\n", table({10, 20, 30, 40, 50, 60, 70, 80, 90, 100})},
    {" \n\t+3 4\n", table({3, 6, 9, 12, 15, 18, 21, 24, 27, 30})},
    {"+\n", table({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
    {"abc\n", table({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
    {"99999999999\n",
     table({2147483647, -2, 2147483645, -4, 2147483643, -6, 2147483641, -8, 2147483639, -10})},
    {"-2147483649\n",
     table({-2147483648, 0, -2147483648, 0, -2147483648, 0, -2147483648, 0, -2147483648, 0})},
    {"", table({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
};
// Numbers out of range are read as the nearest int limit, so 99999999999 gives the table of
// 2147483647. A leading 0 does not mean octal: 010 is ten.
INSTANTIATE_TEST_SUITE_P(OddInput, TimesTable, testing::ValuesIn(odd_input));

}  // namespace
