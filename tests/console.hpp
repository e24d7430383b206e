// Runs a built program as a real child process and captures its exact bytes.
//
// Every run is bounded in time and in output: a program that waits for input
// it should not wait for is killed and reported as timed out, and one that
// writes on and on (a loop that never ends) is killed as soon as it passes
// the output limit, so the test fails instead of hanging the suite or
// filling its memory.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace console {

using namespace std::chrono_literals;

// Longest a single run may take before it is killed.
inline constexpr std::chrono::milliseconds time_limit = 10s;

// Most output a single run may write: 64 KiB, where the longest output of
// these programs is under 500 bytes. A program that passes it is stuck in a
// loop; with a line end flushed per line, it gets there in some 50 ms.
inline constexpr std::size_t output_limit = 64 << 10;

// Path of a program built by this project, by its name.
std::string program(std::string_view name);

// The names of the programs this project builds, in the order of its build list.
const std::vector<std::string>& programs();

// Path of a file of the project's sources, relative to its top folder.
std::string source(std::string_view relative);

// What the program gets as its standard input.
enum class Input {
    text,       // a pipe carrying the given bytes, closed after them
    dev_null,   // /dev/null
    closed,     // no descriptor 0 at all
    open_pipe,  // a pipe that is never written to nor closed while it runs
};

// Where the program's standard output goes.
enum class Output {
    pipe,      // a pipe read by the test
    file,      // a regular file, read back after the run
    dev_full,  // /dev/full: every write fails with "no space left"
};

struct Result {
    std::string out;         // every byte the program wrote to standard output, up to the limit
    int status = -1;         // exit status, -1 when it did not exit normally
    bool timed_out = false;  // killed after time_limit
    bool too_long = false;   // killed for writing more than output_limit
};

// Runs the program once with `input` on its standard input.
Result run(const std::string& path, std::string_view input);

// Runs the program once with standard input and output set up as asked.
// `input` is used only with Input::text.
Result run(const std::string& path, Input in, Output out = Output::pipe, std::string_view input = {});

// A file descriptor that closes itself.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// A program started with both standard input and output open pipes, for
// checking the order of a dialogue: what it writes before it waits for input.
class Session {
public:
    explicit Session(const std::string& path);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Output that arrives until `size` bytes have come in total since the last
    // call, the program ends, or the time limit runs out.
    std::string await(std::size_t size);
    std::string await(std::string_view expected) { return await(expected.size()); }

    // True when the program is still running and writes nothing for `pause`:
    // it is waiting for input.
    bool waiting(std::chrono::milliseconds pause = 200ms);

    // Writes `text` to the program's standard input.
    void send(std::string_view text);

    // Closes standard input, collects the rest of the output and the exit status.
    Result finish();

private:
    pid_t pid_ = -1;
    Fd in_;                // write end of the program's standard input
    Fd out_;               // read end of its standard output
    std::string pending_;  // output that came early, while it should have been waiting
    std::chrono::steady_clock::time_point deadline_;
};

// Throws the failure of a system call of the harness, `what`, with errno's text.
[[noreturn]] void fail(const char* what);

// In a child just forked: starts the program at `path` in its place, alone
// or behind the command in the environment variable CONSOLE_TEST_WRAPPER (for
// example "valgrind --quiet --error-exitcode=99", split at blanks), with
// SIGPIPE at its default and a file-size limit just past output_limit, so
// that a program writing on into a file is stopped by SIGXFSZ.
[[noreturn]] void exec_program(const std::string& path);

// Waits for `pid` to end, killing it at `deadline` (timed_out) or at once
// when `too_long` is already set, and records its exit status.
void wait_for(pid_t pid, std::chrono::steady_clock::time_point deadline, Result& result);

}  // namespace console
