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
INSTANTIATE_TEST_SUITE_P(Limits, GradePoints, testing::Values(
    Case{"84\n", "Grade B\n"},
    Case{"90\n", "Grade A\n"},
    Case{"89\n", "Grade B\n"},
    Case{"80\n", "Grade B\n"},
    Case{"79\n", "Grade C\n"},
    Case{"70\n", "Grade C\n"},
    Case{"69\n", "FAIL\n"},
    Case{"100\n", "Grade A\n"},
    Case{"250\n", "Grade A\n"},
    Case{"0\n", "FAIL\n"},
    Case{"-5\n", "FAIL\n"},
    Case{"2147483647\n", "Grade A\n"},
    Case{"-2147483648\n", "FAIL\n"}));

// Odd input: the read takes what it can; no number at all is 0 points.
INSTANTIATE_TEST_SUITE_P(OddInput, GradePoints, testing::Values(
    Case{"85.5\n", "Grade B\n"},
    Case{"95abc\n", "Grade A\n"},
    Case{"  \n+090\n", "Grade A\n"},
    Case{"0x5A\n", "FAIL\n"},
    Case{"99999999999\n", "Grade A\n"},
    Case{"-99999999999\n", "FAIL\n"},
    Case{"abc\n", "FAIL\n"},
    Case{"", "FAIL\n"}));

}  // namespace
