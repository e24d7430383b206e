/* times_table as a C programmer would write it with stdio: the peer that
 * the C++ programs' start-up is measured against. */
#include <stdio.h>

int main(void)
{
    int num = 0, i;

    puts("Enter a number");
    fflush(stdout);
    scanf("%d", &num);
    puts("The multiplication table is as follows: ");
    for (i = 1; i <= 10; i++) {
        printf("%d\n", (int)((unsigned)num * (unsigned)i));
        fflush(stdout);
    }
    return 0;
}
