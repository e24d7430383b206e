// Expectations on whole runs of a program, shared by the test files.
#pragma once

#include "console.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

namespace console {

// Names the kinds of standard input in test names and messages.
inline void PrintTo(Input in, std::ostream* os)
{
    switch (in) {
    case Input::text:
        *os << "text";
        break;
    case Input::dev_null:
        *os << "dev_null";
        break;
    case Input::closed:
        *os << "closed";
        break;
    case Input::open_pipe:
        *os << "open_pipe";
        break;
    }
}

}  // namespace console

namespace dialogue {

// One row of a table of runs: what is typed, and what the program writes.
struct Case {
    const char* input;
    std::string output;
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << testing::PrintToString(c.input); }

// Expects a run that ended by itself with `status`, having written exactly
// `output`. A run killed for writing too much is shown by its first bytes.
inline void expect_result(const console::Result& result, std::string_view output, int status = 0)
{
    ASSERT_FALSE(result.too_long) << "killed for writing more than " << console::output_limit
                                  << " bytes, beginning " << testing::PrintToString(result.out.substr(0, 60));
    EXPECT_EQ(result.out, output);
    EXPECT_EQ(result.status, status);
    EXPECT_FALSE(result.timed_out);
}

// Runs the program once and expects exactly `output` and the exit status 0.
inline void expect_run(const std::string& path, std::string_view input, std::string_view output)
{
    SCOPED_TRACE("input " + testing::PrintToString(std::string(input)));
    expect_result(console::run(path, input), output);
}

// A prompt the program must have written, whole, while it waits for input,
// and the answer that is typed only then.
struct Step {
    std::string_view prompt;
    std::string_view answer;
};

// Holds the dialogue with the program step by step: each prompt must arrive
// before the program waits and before its answer is written; after the last
// answer the program writes exactly `rest` and exits with status 0.
inline void expect_dialogue(const std::string& path, std::initializer_list<Step> steps, std::string_view rest)
{
    console::Session session(path);
    for (const Step& step : steps) {
        SCOPED_TRACE("prompt " + testing::PrintToString(std::string(step.prompt)));
        EXPECT_EQ(session.await(step.prompt), step.prompt);
        EXPECT_TRUE(session.waiting());
        session.send(step.answer);
    }
    expect_result(session.finish(), rest);
}

}  // namespace dialogue
