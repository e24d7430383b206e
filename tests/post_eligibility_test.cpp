#include "dialogue.hpp"

namespace {

using dialogue::Case;

const std::string post_eligibility = console::program("post_eligibility");
const std::string prompts = "Enter age: \nEnter Experience:\n";
const std::string post_1 = "Qualified for post 1 test\n", post_2 = "Qualified for post 2 test\n",
                  post_3 = "Qualified for post 3 test\n",
                  no_vacancy = " We do not have vacancy for you right now \n";

// Each case's output is what follows the two prompt lines.
class PostEligibility : public testing::TestWithParam<Case> {};

TEST_P(PostEligibility, WritesTheFirstPostWhoseLimitsAreMet)
{
    dialogue::expect_run(post_eligibility, GetParam().input, prompts + GetParam().output);
}

// Each limit with its neighbours; an earlier post wins.
INSTANTIATE_TEST_SUITE_P(Limits, PostEligibility, testing::Values(
    Case{"35 10\n", post_1},
    Case{"35 9\n", no_vacancy},
    Case{"36 10\n", no_vacancy},
    Case{"30 30\n", post_1},
    Case{"36 20\n", post_2},
    Case{"45 20\n", post_2},
    Case{"45 19\n", no_vacancy},
    Case{"40 30\n", post_2},
    Case{"46 20\n", no_vacancy},
    Case{"46 25\n", post_3},
    Case{"50 25\n", post_3},
    Case{"50 24\n", no_vacancy},
    Case{"51 25\n", no_vacancy},
    Case{"-1 10\n", post_1},
    Case{"20 -3\n", no_vacancy},
    Case{"-2147483648 2147483647\n", post_1},
    Case{"40\n22\n", post_2},
    Case{"\n\n 40\n\n\t22", post_2}));

// A failed read sets its number to 0 or to the nearest end of the range; a
// read after it, or after the input has ended, leaves exp at 0.
INSTANTIATE_TEST_SUITE_P(FailedReads, PostEligibility, testing::Values(
    Case{"30 abc\n", no_vacancy},
    Case{"30,12\n", no_vacancy},
    Case{"30 99999999999\n", post_1},
    Case{"40 99999999999\n", post_2},
    Case{"50 99999999999\n", post_3},
    Case{"51 99999999999\n", no_vacancy},
    Case{"30 -99999999999\n", no_vacancy},
    Case{"99999999999 30\n", no_vacancy},
    Case{"-99999999999 30\n", no_vacancy},  // age -2147483648, exp never read
    Case{"abc 30\n", no_vacancy},
    Case{"30\n", no_vacancy},
    Case{"", no_vacancy}));

TEST(PostEligibilityDialogue, EachPromptArrivesBeforeItsAnswerIsTyped)
{
    dialogue::expect_dialogue(post_eligibility, {{"Enter age: \n", "40\n"}, {"Enter Experience:\n", "22\n"}},
                              post_2);
}

TEST(PostEligibilityDialogue, BothNumbersOnOneLineAnswerBothPrompts)
{
    dialogue::expect_dialogue(post_eligibility, {{"Enter age: \n", "30 12\n"}},
                              "Enter Experience:\n" + post_1);
}

TEST(PostEligibilityDialogue, SecondPromptIsWrittenAfterAFailedRead)
{
    dialogue::expect_dialogue(post_eligibility, {{"Enter age: \n", "abc\n"}},
                              "Enter Experience:\n" + no_vacancy);
}

}  // namespace
