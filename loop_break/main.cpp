// Nested loops left by break: break leaves only the inner loop, and the
// outer loop goes on with its next pass.
#include <iostream>

int main()
{
    int i, j;

    for (i = 0; i <= 1; i++) {
        for (j = 2; j >= 0; j--) {
            if (i == j) {
                std::cout << "The values of i and j are equal" << std::endl;
                break;
            }
            std::cout << "The value of i is: " << i << std::endl;
            std::cout << "The value of j is: " << j << std::endl;
        }
        std::cout << "Exit the inner loop" << std::endl;
    }

    // A write that failed (a full disk, a closed output) must not look like success.
    return std::cout.flush() ? 0 : 1;
}
