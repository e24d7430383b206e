// Salary tax: reads a salary and writes the tax of its bracket and the net salary.
//
//   above 40000            4%
//   above 30000 to 40000   3%
//   20000 to 30000         2%
//   below 20000            no tax
#include <iostream>
#include <sstream>
#include <string>

int main()
{
    // Writes a real as std::cout does (six significant digits), but with at
    // least three exponent digits: 1e+006 rather than 1e+06. A float's
    // exponent in this notation always has exactly two digits, the last two
    // characters, so one zero in front of them is all it takes.
    auto real = [](float value) {
        std::ostringstream out;
        out << value;
        std::string text = out.str();
        if (text.find('e') != std::string::npos)
            text.insert(text.end() - 2, '0');
        return text;
    };

    float sal = 0, tax;  // sal stays 0 if the input ends before a number

    std::cout << "Enter salary:" << std::endl;
    std::cin >> sal;

    // The tax is computed in double (4.0, 3.0 and 100.0 are doubles) and
    // rounded to float once, when it is stored: a product rounded to float
    // first would write 900.025 instead of 900.026 for 30000.85, and would
    // overflow to inf for the largest salaries.
    if (sal > 30000) {
        if (sal > 40000) {
            tax = sal * 4.0 / 100;
            std::cout << "Tax payable: 4% of the salary=" << real(tax) << std::endl;
            std::cout << "Net salary= " << real(sal - tax) << std::endl;
        } else {
            tax = sal * 3.0 / 100;
            std::cout << "Tax payable: 3% of the salary=" << real(tax) << std::endl;
            std::cout << "Net salary= " << real(sal - tax) << std::endl;
        }
    } else {
        if (sal < 20000) {
            std::cout << "No Tax payable" << std::endl;
            std::cout << "Net salary= " << real(sal) << std::endl;
        } else {
            tax = (sal + sal) / 100.0;
            std::cout << "Tax payable: 2% of the salary=" << real(tax) << std::endl;
            std::cout << "Net salary: " << real(sal - tax) << std::endl;
        }
    }

    // A write that failed (a full disk, a closed output) must not look like success.
    return std::cout.flush() ? 0 : 1;
}
