#include "dialogue.hpp"

namespace {

using dialogue::Case;

const std::string grade_points = console::program("grade_points");
const std::string prompt = "Enter the points scored\n";

// Each case's output is what follows the prompt line.
class GradePoints : public testing::TestWithParam<Case> {};

TEST_P(GradePoints, WritesTheGradeOfThePointsRead)
{
    dialogue::expect_run(grade_points, GetParam().input, prompt + GetParam().output);
}

// Each limit with its neighbours.
const Case limits[] = {
    {"84\n", "Grade B\n"},       {"90\n", "Grade A\n"}, {"89\n", "Grade B\n"}, {"80\n", "Grade B\n"},
    {"79\n", "Grade C\n"},       {"70\n", "Grade C\n"}, {"69\n", "FAIL\n"},    {"100\n", "Grade A\n"},
    {"250\n", "Grade A\n"},      {"0\n", "FAIL\n"},     {"-5\n", "FAIL\n"},    {"2147483647\n", "Grade A\n"},
    {"-2147483648\n", "FAIL\n"},
};
INSTANTIATE_TEST_SUITE_P(Limits, GradePoints, testing::ValuesIn(limits));

// Odd input: the read takes what it can; no number at all is 0 points.
const Case odd_input[] = {
    {"85.5\n", "Grade B\n"},
    {"95abc\n", "Grade A\n"},
    {"  \n+090\n", "Grade A\n"},
    {"0x5A\n", "FAIL\n"},
    {"99999999999\n", "Grade A\n"},
    {"-99999999999\n", "FAIL\n"},
    {"abc\n", "FAIL\n"},
    {"", "FAIL\n"},
};
INSTANTIATE_TEST_SUITE_P(OddInput, GradePoints, testing::ValuesIn(odd_input));

}  // namespace
