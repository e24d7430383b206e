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
const Case brackets[] = {
    {"25000\n", "Tax payable: 2% of the salary=500\nNet salary: 24500\n"},
    {"15000\n", "No Tax payable\nNet salary= 15000\n"},
    {"35000\n", "Tax payable: 3% of the salary=1050\nNet salary= 33950\n"},
    {"50000\n", "Tax payable: 4% of the salary=2000\nNet salary= 48000\n"},
    {"123456.7\n", "Tax payable: 4% of the salary=4938.27\nNet salary= 118518\n"},
    // 19999.99 is stored as 19999.990234375: below the limit, written as 20000.
    {"19999.99\n", "No Tax payable\nNet salary= 20000\n"},
    {"19999.5\n", "No Tax payable\nNet salary= 19999.5\n"},
    {"20000\n", "Tax payable: 2% of the salary=400\nNet salary: 19600\n"},
    {"30000\n", "Tax payable: 2% of the salary=600\nNet salary: 29400\n"},
    {"30000.01\n", "Tax payable: 3% of the salary=900\nNet salary= 29100\n"},
    {"30000.5\n", "Tax payable: 3% of the salary=900.015\nNet salary= 29100.5\n"},
    {"40000\n", "Tax payable: 3% of the salary=1200\nNet salary= 38800\n"},
    {"40000.01\n", "Tax payable: 4% of the salary=1600\nNet salary= 38400\n"},
};
INSTANTIATE_TEST_SUITE_P(Brackets, SalaryTax, testing::ValuesIn(brackets));

// Faults that the platform's defaults would make: a tax rounded to float
// before the division (900.025, inf), two exponent digits (1e+06), and a tie
// at the sixth digit rounded away from even (19999.3).
const Case rounding[] = {
    {"30000.85\n", "Tax payable: 3% of the salary=900.026\nNet salary= 29100.8\n"},
    {"3e38\n", "Tax payable: 4% of the salary=1.2e+037\nNet salary= 2.88e+038\n"},
    {"5000000\n", "Tax payable: 4% of the salary=200000\nNet salary= 4.8e+006\n"},
    {"999999.7\n", "Tax payable: 4% of the salary=40000\nNet salary= 960000\n"},
    {"1234567\n", "Tax payable: 4% of the salary=49382.7\nNet salary= 1.18518e+006\n"},
    {"12345678901234567890\n", "Tax payable: 4% of the salary=4.93827e+017\nNet salary= 1.18519e+019\n"},
    {"19999.25\n", "No Tax payable\nNet salary= 19999.2\n"},
    {"0.0001\n", "No Tax payable\nNet salary= 0.0001\n"},
    {"0.00001\n", "No Tax payable\nNet salary= 1e-005\n"},
    {"-1e-40\n", "No Tax payable\nNet salary= -9.99995e-041\n"},
};
INSTANTIATE_TEST_SUITE_P(Rounding, SalaryTax, testing::ValuesIn(rounding));

// Odd input: every outcome of the read still lands in a bracket.
const Case odd_input[] = {
    {"abc\n", "No Tax payable\nNet salary= 0\n"},
    {"1e39\n", "Tax payable: 4% of the salary=1.36113e+037\nNet salary= 3.26671e+038\n"},
    {"-1e39\n", "No Tax payable\nNet salary= -3.40282e+038\n"},
    {"25,000\n", "No Tax payable\nNet salary= 25\n"},
    {"-2500\n", "No Tax payable\nNet salary= -2500\n"},
    {"0\n", "No Tax payable\nNet salary= 0\n"},
    {"-0\n", "No Tax payable\nNet salary= -0\n"},
    {"1e-50\n", "No Tax payable\nNet salary= 0\n"},
    {"2.5e4\n", "Tax payable: 2% of the salary=500\nNet salary: 24500\n"},
    {" \t\n\n\r\n +25000", "Tax payable: 2% of the salary=500\nNet salary: 24500\n"},
    {"25000 50000\n", "Tax payable: 2% of the salary=500\nNet salary: 24500\n"},
    {"25000\r\n", "Tax payable: 2% of the salary=500\nNet salary: 24500\n"},
    {"1e\n", "No Tax payable\nNet salary= 0\n"},
    {"-\n", "No Tax payable\nNet salary= 0\n"},
    {".\n", "No Tax payable\nNet salary= 0\n"},
    {"inf\n", "No Tax payable\nNet salary= 0\n"},
    {"0x1p20\n", "No Tax payable\nNet salary= 0\n"},
    // Input that ends before a number leaves the salary at 0.
    {"", "No Tax payable\nNet salary= 0\n"},
    {" \n\n\t", "No Tax payable\nNet salary= 0\n"},
};
INSTANTIATE_TEST_SUITE_P(OddInput, SalaryTax, testing::ValuesIn(odd_input));

}  // namespace
