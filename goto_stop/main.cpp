// Counting loop left by goto: at i == 5 the program jumps to the label stop
// directly after the loop, so the loop's own bound is never reached.
#include <iostream>

int main()
{
    int i;

    for (i = 1; i <= 10; i++) {
        if (i == 5)
            goto stop;
        std::cout << "The value of i is: " << i << std::endl;
    }
stop:
    std::cout << "Label is encountered";

    // The last text has no line end: this flush writes it out, and tells
    // whether every write succeeded (a full disk, a closed output).
    return std::cout.flush() ? 0 : 1;
}
