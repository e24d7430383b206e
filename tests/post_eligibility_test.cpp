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
const Case limits[] = {
    {"35 10\n", post_1},     {"35 9\n", no_vacancy},
    {"36 10\n", no_vacancy}, {"30 30\n", post_1},
    {"36 20\n", post_2},     {"45 20\n", post_2},
    {"45 19\n", no_vacancy}, {"40 30\n", post_2},
    {"46 20\n", no_vacancy}, {"46 25\n", post_3},
    {"50 25\n", post_3},     {"50 24\n", no_vacancy},
    {"51 25\n", no_vacancy}, {"-1 10\n", post_1},
    {"20 -3\n", no_vacancy}, {"-2147483648 2147483647\n", post_1},
    {"40\n22\n", post_2},    {"\n\n 40\n\n\t22", post_2},
};
INSTANTIATE_TEST_SUITE_P(Limits, PostEligibility, testing::ValuesIn(limits));

// A failed read sets its number to 0 or to the nearest end of the range; a
// read after it, or after the input has ended, leaves exp at 0.
const Case failed_reads[] = {
    {"30 abc\n", no_vacancy},
    {"30,12\n", no_vacancy},
    {"30 99999999999\n", post_1},
    {"40 99999999999\n", post_2},
    {"50 99999999999\n", post_3},
    {"51 99999999999\n", no_vacancy},
    {"30 -99999999999\n", no_vacancy},
    {"99999999999 30\n", no_vacancy},
    {"-99999999999 30\n", no_vacancy},  // age -2147483648, exp never read
    {"abc 30\n", no_vacancy},
    {"30\n", no_vacancy},
    {"", no_vacancy},
};
INSTANTIATE_TEST_SUITE_P(FailedReads, PostEligibility, testing::ValuesIn(failed_reads));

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
