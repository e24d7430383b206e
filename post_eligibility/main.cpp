// Post eligibility: each post has an upper age limit and a lower limit of
// experience; the first post whose two limits are both met is named.
#include <iostream>

int main()
{
    int age = 0, exp = 0;  // stay 0 when a read gets no number at all

    std::cout << "Enter age: " << std::endl;
    std::cin >> age;
    std::cout << "Enter Experience:" << std::endl;
    std::cin >> exp;

    if (age <= 35 && exp > 9)
        std::cout << "Qualified for post 1 test" << std::endl;
    else if (age <= 45 && exp > 19)
        std::cout << "Qualified for post 2 test" << std::endl;
    else if (age <= 50 && exp > 24)
        std::cout << "Qualified for post 3 test" << std::endl;
    else
        std::cout << " We do not have vacancy for you right now " << std::endl;

    // A write that failed (a full disk, a closed output) must not look like success.
    return std::cout.flush() ? 0 : 1;
}
