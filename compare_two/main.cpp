// Two-number comparison: the second number read is the limit the first is
// tested against; equal numbers fail the strict test.
#include <iostream>

int main()
{
    int a = 0, b = 0;  // stay 0 when a read gets no number at all

    std::cout << "Enter two numbers" << std::endl;
    std::cin >> a >> b;

    if (a > b)
        std::cout << "a is greater than b" << std::endl;
    else
        std::cout << "b is greater than a" << std::endl;

    // A write that failed (a full disk, a closed output) must not look like success.
    return std::cout.flush() ? 0 : 1;
}
