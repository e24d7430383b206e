/* The floor: a static program that writes times_table's whole output for 7
 * with a single system call, so that what is left is process start-up. */
#include <unistd.h>

static const char output[] = "Enter a number\n"
                             "The multiplication table is as follows: \n"
                             "7\n14\n21\n28\n35\n42\n49\n56\n63\n70\n";

int main(void)
{
    return write(1, output, sizeof output - 1) == sizeof output - 1 ? 0 : 1;
}
