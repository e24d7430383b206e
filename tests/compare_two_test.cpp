#include "dialogue.hpp"

namespace {

using dialogue::Case;

const std::string compare_two = console::program("compare_two");
const std::string prompt = "Enter two numbers\n";
const std::string a_greater = "a is greater than b\n", b_greater = "b is greater than a\n";

// Each case's output is what follows the prompt line.
class CompareTwo : public testing::TestWithParam<Case> {};

TEST_P(CompareTwo, WritesWhichNumberIsGreater)
{
    dialogue::expect_run(compare_two, GetParam().input, prompt + GetParam().output);
}

const Case comparisons[] = {
    {"10 20\n", b_greater},
    {"20 10\n", a_greater},
    {"7 3\n", a_greater},
    {"3 7\n", b_greater},
    {"5 5\n", b_greater},  // equal numbers fail the strict test
    {"0 0\n", b_greater},
    {"-1 -2\n", a_greater},
    {"0 -1\n", a_greater},
    {"-5 1\n", b_greater},
    {"2147483647 -2147483648\n", a_greater},
    {"-2147483648 2147483647\n", b_greater},
    {"4\n9\n", b_greater},
    {"\n 9\t\n\n4", a_greater},
    {"3 7 11\n", b_greater},
};
INSTANTIATE_TEST_SUITE_P(Comparisons, CompareTwo, testing::ValuesIn(comparisons));

// A failed read sets its number to 0 or to the nearest end of the range; a
// read after it, or after the input has ended, leaves b at 0.
const Case failed_reads[] = {
    {"7 x\n", a_greater},
    {"-3 x\n", b_greater},
    {"5,7\n", a_greater},
    {"-5,7\n", b_greater},
    {"-1 99999999999\n", b_greater},
    {"1 -99999999999\n", a_greater},
    {"x 5\n", b_greater},             // 0 and 0: the 5 is never read
    {"99999999999 -5\n", a_greater},  // 2147483647 and 0
    {"-99999999999 5\n", b_greater},  // -2147483648 and 0
    {"5\n", a_greater},               // input ends before b
    {"1\n", a_greater},               // b is never read: 1 against 0, not against 1
    {"-5", b_greater},
    {"", b_greater},
};
INSTANTIATE_TEST_SUITE_P(FailedReads, CompareTwo, testing::ValuesIn(failed_reads));

}  // namespace
