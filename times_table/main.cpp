// Multiplication table: reads a number and writes it times 1 up to times 10.
#include <iostream>

int main()
{
    int num = 0, i, c;  // num stays 0 if the input ends before a number

    std::cout << "Enter a number" << std::endl;
    std::cin >> num;
    std::cout << "The multiplication table is as follows: " << std::endl;

    for (i = 1; i <= 10; i++) {
        // Multiplied as unsigned, so a product beyond the int range wraps to
        // its low 32 bits instead of overflowing, which C++ leaves undefined.
        c = static_cast<int>(static_cast<unsigned>(num) * static_cast<unsigned>(i));
        std::cout << c << std::endl;
    }

    // A write that failed (a full disk, a closed output) must not look like success.
    return std::cout.flush() ? 0 : 1;
}
