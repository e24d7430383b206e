// Grade classifier: one chain of comparisons turns points into a grade.
#include <iostream>

int main()
{
    int points_scored = 0;  // stays 0 if the input ends before a number

    std::cout << "Enter the points scored" << std::endl;
    std::cin >> points_scored;

    if (points_scored > 89)
        std::cout << "Grade A" << std::endl;
    else if (points_scored > 79)
        std::cout << "Grade B" << std::endl;
    else if (points_scored > 69)
        std::cout << "Grade C" << std::endl;
    else
        std::cout << "FAIL" << std::endl;

    // A write that failed (a full disk, a closed output) must not look like success.
    return std::cout.flush() ? 0 : 1;
}
