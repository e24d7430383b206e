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

INSTANTIATE_TEST_SUITE_P(Powers, PowerSteps, testing::Values(
    Case{"3\n", "Enter number\n3\n9\n27\n"},
    Case{"-4\n", "Enter number\n-4\n16\n-64\n"},
    Case{"0\n", powers(0, 0, 0)},
    Case{"1\n", powers(1, 1, 1)},
    Case{"-1\n", powers(-1, 1, -1)},
    Case{"2\n", powers(2, 4, 8)},
    Case{"-2\n", powers(-2, 4, -8)},
    Case{"10\n", powers(10, 100, 1000)},
    Case{"1290\n", powers(1290, 1664100, 2146689000)},
    Case{"-1290\n", powers(-1290, 1664100, -2146689000)}));

// Powers beyond the int range wrap to their low 32 bits; a wrapped square is
// multiplied on in its wrapped form.
INSTANTIATE_TEST_SUITE_P(Wrapping, PowerSteps, testing::Values(
    Case{"1291\n", powers(1291, 1666681, -2143282125)},
    Case{"-1291\n", powers(-1291, 1666681, 2143282125)},
    Case{"2000\n", powers(2000, 4000000, -589934592)},
    Case{"46340\n", powers(46340, 2147395600, 214822976)},
    Case{"46341\n", powers(46341, -2147479015, -1932785795)},
    Case{"65536\n", powers(65536, 0, 0)},
    Case{"2147483647\n", powers(2147483647, 1, 2147483647)},
    Case{"-2147483648\n", powers(-2147483648, 0, 0)}));

// Odd input: the read takes what it can, and three powers are written in every case.
INSTANTIATE_TEST_SUITE_P(OddInput, PowerSteps, testing::Values(
    Case{"2.5\n", powers(2, 4, 8)},
    Case{"12abc\n", powers(12, 144, 1728)},
    Case{"0x10\n", powers(0, 0, 0)},
    Case{"\n\n  +3\n", powers(3, 9, 27)},
    Case{"+\n", powers(0, 0, 0)},
    Case{"abc\n", powers(0, 0, 0)},
    Case{"4294967297\n", powers(2147483647, 1, 2147483647)},
    Case{"-99999999999\n", powers(-2147483648, 0, 0)},
    Case{"", powers(0, 0, 0)}));

}  // namespace
