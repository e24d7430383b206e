// Greeting with fall-through: a switch without break, so the chosen greeting
// is followed by every later one, down to "HAVE A NICE DAY".
#include <iostream>

int main()
{
    int i = 0;  // stays 0 if the input ends before a number

    std::cout << "Enter a number" << std::endl;
    std::cin >> i;

    switch (i) {
    case 1:
        std::cout << "GOOD MORNING" << std::endl;
        [[fallthrough]];
    case 2:
        std::cout << "GOOD AFTERNOON" << std::endl;
        [[fallthrough]];
    case 3:
        std::cout << "GOOD EVENING" << std::endl;
        [[fallthrough]];
    case 4:
        std::cout << "GOOD NIGHT" << std::endl;
        [[fallthrough]];
    default:
        std::cout << "HAVE A NICE DAY" << std::endl;
    }

    // A write that failed (a full disk, a closed output) must not look like success.
    return std::cout.flush() ? 0 : 1;
}
