// Nested loops with continue: continue ends only the current pass of the
// inner loop, which goes on with its next value of j.
#include <iostream>

int main()
{
    int i, j;

    for (i = 0; i <= 2; i++) {
        for (j = 2; j >= 0; j--) {
            if (i == j) {
                std::cout << "The values of i and j are";
                std::cout << " equal" << std::endl;
                continue;
            }
            std::cout << " The value of i is: " << i << std::endl;
            std::cout << " The value of j is: " << j << std::endl;
        }
        std::cout << "Exit the inner loop" << std::endl;
    }

    // A write that failed (a full disk, a closed output) must not look like success.
    return std::cout.flush() ? 0 : 1;
}
