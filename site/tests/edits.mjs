// The edits that the tests step through: mutations of the programs (a
// changed bound, swapped branches, a removed break, an added continue, new
// variables, a nested switch, an added helper function) and small programs
// of their own, each with the inputs it is stepped through on. site.edittrace
// holds their steps against gdb's; site.flowchart holds their drawn charts
// against their steps.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { root } from "./programs.mjs";

export const shipped = (program) => readFileSync(path.join(root, program, "main.cpp"), "utf8");

// An edit of a program: each [from, to] replaced once, and each found.
export function edited(program, ...changes) {
  let source = shipped(program);
  for (const [from, to] of changes) {
    assert.ok(source.includes(from), `${program}/main.cpp has ${JSON.stringify(from)}`);
    source = source.replace(from, to);
  }
  return source;
}

// The edits, each with the inputs it is stepped through on.
export const edits = [
  {
    name: "times_table, i < 10",
    source: edited("times_table", ["i <= 10", "i < 10"]),
    inputs: ["7\n", "", "abc\n"],
  },
  {
    name: "compare_two, its branches swapped",
    source: edited(
      "compare_two",
      ["if (a > b)", "if (!(a > b))"],
      ['"a is greater than b"', '"b is not less than a"'],
      ['"b is greater than a"', '"a is greater than b"'],
      ['"b is not less than a"', '"b is greater than a"'],
    ),
    inputs: ["5 7\n", "7 5\n", "5 5\n"],
  },
  {
    name: "loop_break without its break",
    source: edited("loop_break", ["                break;\n", ""]),
    inputs: [""],
  },
  {
    name: "star_triangle with a continue",
    source: edited("star_triangle", [
      'std::cout << " * ";',
      '{\n            if (j == 1)\n                continue;\n            std::cout << " * ";\n        }',
    ]),
    inputs: [""],
  },
  {
    name: "power_steps with new variables (a double and an unsigned)",
    source: edited(
      "power_steps",
      ["int n = 0, cnt = 0, mul = 1;", "int n = 0, cnt = 0, mul = 1;\n    unsigned total = 0u;"],
      [
        "cnt++;",
        "cnt++;\n        total += static_cast<unsigned>(mul);\n        double half = mul / 2.0;\n        std::cout << half << ' ' << total << std::endl;",
      ],
    ),
    inputs: ["3\n", "-5\n"],
  },
  {
    name: "greeting_select with a switch nested in its case 1",
    source: edited("greeting_select", [
      '        std::cout << "GOOD MORNING" << std::endl;\n',
      '        switch (i + 1) {\n        case 2:\n            std::cout << "GOOD MORNING" << std::endl;\n            break;\n        default:\n            std::cout << "?" << std::endl;\n        }\n',
    ]),
    inputs: ["1\n", "3\n", "x\n"],
  },
  {
    name: "times_table with a helper function",
    source: edited(
      "times_table",
      [
        "int main()",
        "static int times(int a, int b)\n{\n    return static_cast<int>(static_cast<unsigned>(a) * static_cast<unsigned>(b));\n}\n\nint main()",
      ],
      [
        "c = static_cast<int>(static_cast<unsigned>(num) * static_cast<unsigned>(i));",
        "c = times(num, i);",
      ],
    ),
    inputs: ["7\n", "-3\n"],
  },
  {
    name: "a do-while that halves its number",
    source: `#include <iostream>

int main()
{
    int n = 0, halvings = 0;
    std::cin >> n;
    do {
        halvings++;
        n /= 2;
    } while (n > 0);
    std::cout << halvings << std::endl;
    return 0;
}
`,
    inputs: ["37\n", "0\n", ""],
  },
  {
    name: "a search with a bool, a char and a short",
    source: `#include <iostream>

int main()
{
    bool found = false;
    char mark = '-';
    short tries = 0;
    int x = 0;
    while (!found && std::cin >> x) {
        tries++;
        if (x % 7 == 0) {
            found = true;
            mark = '+';
        }
    }
    std::cout << tries << mark << std::endl;
    return found ? 0 : 1;
}
`,
    inputs: ["3 5 14 2\n", "1 2\n", ""],
  },
  {
    name: "a goto out of two loops, with a float",
    source: `#include <iostream>

int main()
{
    float sum = 0.0f;
    for (int i = 1; i < 4; i++) {
        for (int j = 1; j < 4; j++) {
            sum += 0.5f * static_cast<float>(i * j);
            if (sum > 5.0f)
                goto done;
        }
    }
done:
    std::cout << sum << std::endl;
    return 0;
}
`,
    inputs: [""],
  },
];
