// Powers of a number: reads a number and writes its first three powers.
#include <iostream>

int main()
{
    int n = 0, cnt = 0, mul = 1;  // n stays 0 if the input ends before a number

    std::cout << "Enter number" << std::endl;
    std::cin >> n;

    // cnt only counts the passes; each pass multiplies the running product by n.
    while (cnt != 3) {
        // Multiplied as unsigned, so a power beyond the int range wraps to
        // its low 32 bits instead of overflowing, which C++ leaves undefined.
        mul = static_cast<int>(static_cast<unsigned>(n) * static_cast<unsigned>(mul));
        std::cout << mul << std::endl;
        cnt++;
    }

    // A write that failed (a full disk, a closed output) must not look like success.
    return std::cout.flush() ? 0 : 1;
}
