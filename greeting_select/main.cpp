// Greeting by choice: a switch in which every branch leaves with break, so a
// choice from 1 to 4 writes exactly its own greeting.
#include <iostream>

int main()
{
    int i = 0;  // stays 0 if the input ends before a number

    std::cout << "Enter a number" << std::endl;
    std::cin >> i;

    switch (i) {
    case 1:
        std::cout << "GOOD MORNING" << std::endl;
        break;
    case 2:
        std::cout << "GOOD AFTERNOON" << std::endl;
        break;
    case 3:
        std::cout << "GOOD EVENING" << std::endl;
        break;
    case 4:
        std::cout << "GOOD NIGHT" << std::endl;
        break;
    default:
        std::cout << "HAVE A NICE DAY" << std::endl;
        break;
    }

    // A write that failed (a full disk, a closed output) must not look like success.
    return std::cout.flush() ? 0 : 1;
}
