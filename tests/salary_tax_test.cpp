#include "dialogue.hpp"

namespace {

using dialogue::Case;

const std::string salary_tax = console::program("salary_tax");
const std::string prompt = "Enter salary:\n";

// Each case's output is what follows the prompt line.
class SalaryTax : public testing::TestWithParam<Case> {};

TEST_P(SalaryTax, WritesTheBracketOfTheSalaryRead)
{
    dialogue::expect_run(salary_tax, GetParam().input, prompt + GetParam().output);
}

// Each limit with its neighbours, and the rounding the written numbers show.
INSTANTIATE_TEST_SUITE_P(Brackets, SalaryTax, testing::Values(
    Case{"25000\n", "Tax payable: 2% of the salary=500\nNet salary: 24500\n"},
    Case{"15000\n", "No Tax payable\nNet salary= 15000\n"},
    Case{"35000\n", "Tax payable: 3% of the salary=1050\nNet salary= 33950\n"},
    Case{"50000\n", "Tax payable: 4% of the salary=2000\nNet salary= 48000\n"},
    Case{"123456.7\n", "Tax payable: 4% of the salary=4938.27\nNet salary= 118518\n"},
    // 19999.99 is stored as 19999.990234375: below the limit, written as 20000.
    Case{"19999.99\n", "No Tax payable\nNet salary= 20000\n"},
    Case{"19999.5\n", "No Tax payable\nNet salary= 19999.5\n"},
    Case{"20000\n", "Tax payable: 2% of the salary=400\nNet salary: 19600\n"},
    Case{"30000\n", "Tax payable: 2% of the salary=600\nNet salary: 29400\n"},
    Case{"30000.01\n", "Tax payable: 3% of the salary=900\nNet salary= 29100\n"},
    Case{"30000.5\n", "Tax payable: 3% of the salary=900.015\nNet salary= 29100.5\n"},
    Case{"40000\n", "Tax payable: 3% of the salary=1200\nNet salary= 38800\n"},
    Case{"40000.01\n", "Tax payable: 4% of the salary=1600\nNet salary= 38400\n"}));

// Faults that the platform's defaults would make: a tax rounded to float
// before the division (900.025, inf), two exponent digits (1e+06), and a tie
// at the sixth digit rounded away from even (19999.3).
INSTANTIATE_TEST_SUITE_P(Rounding, SalaryTax, testing::Values(
    Case{"30000.85\n", "Tax payable: 3% of the salary=900.026\nNet salary= 29100.8\n"},
    Case{"3e38\n", "Tax payable: 4% of the salary=1.2e+037\nNet salary= 2.88e+038\n"},
    Case{"5000000\n", "Tax payable: 4% of the salary=200000\nNet salary= 4.8e+006\n"},
    Case{"999999.7\n", "Tax payable: 4% of the salary=40000\nNet salary= 960000\n"},
    Case{"1234567\n", "Tax payable: 4% of the salary=49382.7\nNet salary= 1.18518e+006\n"},
    Case{"12345678901234567890\n", "Tax payable: 4% of the salary=4.93827e+017\nNet salary= 1.18519e+019\n"},
    Case{"19999.25\n", "No Tax payable\nNet salary= 19999.2\n"},
    Case{"0.0001\n", "No Tax payable\nNet salary= 0.0001\n"},
    Case{"0.00001\n", "No Tax payable\nNet salary= 1e-005\n"},
    Case{"-1e-40\n", "No Tax payable\nNet salary= -9.99995e-041\n"}));

// Odd input: every outcome of the read still lands in a bracket.
INSTANTIATE_TEST_SUITE_P(OddInput, SalaryTax, testing::Values(
    Case{"abc\n", "No Tax payable\nNet salary= 0\n"},
    Case{"1e39\n", "Tax payable: 4% of the salary=1.36113e+037\nNet salary= 3.26671e+038\n"},
    Case{"-1e39\n", "No Tax payable\nNet salary= -3.40282e+038\n"},
    Case{"25,000\n", "No Tax payable\nNet salary= 25\n"},
    Case{"-2500\n", "No Tax payable\nNet salary= -2500\n"},
    Case{"0\n", "No Tax payable\nNet salary= 0\n"},
    Case{"-0\n", "No Tax payable\nNet salary= -0\n"},
    Case{"1e-50\n", "No Tax payable\nNet salary= 0\n"},
    Case{"2.5e4\n", "Tax payable: 2% of the salary=500\nNet salary: 24500\n"},
    Case{" \t\n\n\r\n +25000", "Tax payable: 2% of the salary=500\nNet salary: 24500\n"},
    Case{"25000 50000\n", "Tax payable: 2% of the salary=500\nNet salary: 24500\n"},
    Case{"25000\r\n", "Tax payable: 2% of the salary=500\nNet salary: 24500\n"},
    Case{"1e\n", "No Tax payable\nNet salary= 0\n"},
    Case{"-\n", "No Tax payable\nNet salary= 0\n"},
    Case{".\n", "No Tax payable\nNet salary= 0\n"},
    Case{"inf\n", "No Tax payable\nNet salary= 0\n"},
    Case{"0x1p20\n", "No Tax payable\nNet salary= 0\n"},
    // Input that ends before a number leaves the salary at 0.
    Case{"", "No Tax payable\nNet salary= 0\n"},
    Case{" \n\n\t", "No Tax payable\nNet salary= 0\n"}));

}  // namespace
