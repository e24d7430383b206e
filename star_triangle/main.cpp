// Star triangle: five rows, the inner loop running up to the outer loop's
// counter, so row i holds i + 1 star groups.
#include <iostream>

int main()
{
    int i, j;

    for (i = 0; i <= 4; i++) {
        for (j = 0; j <= i; j++)
            std::cout << " * ";
        std::cout << std::endl;
    }

    // A write that failed (a full disk, a closed output) must not look like success.
    return std::cout.flush() ? 0 : 1;
}
