#include "terminal.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// openpty and forkpty are declared in <pty.h> on Linux, <util.h> on macOS
// and the other BSDs, <libutil.h> on FreeBSD.
#if __has_include(<pty.h>)
#include <pty.h>
#elif __has_include(<libutil.h>)
#include <libutil.h>
#else
#include <util.h>
#endif

namespace terminal {
namespace {

using namespace std::chrono_literals;
using clock = std::chrono::steady_clock;

// How long a program must stay silent, still running, to count as waiting for
// input. A program under a wrapper such as valgrind runs far slower and may
// pause as long between two of its lines.
std::chrono::milliseconds quiet_time() { return std::getenv("CONSOLE_TEST_WRAPPER") ? 1500ms : 300ms; }

// The screen as the terminal shows it: the output with its "\r\n" as "\n".
std::string shown(const std::string& raw)
{
    std::string text;
    for (std::size_t at = 0; at < raw.size(); ++at)
        if (!(raw[at] == '\r' && at + 1 < raw.size() && raw[at + 1] == '\n'))
            text += raw[at];
    return text;
}

enum class Read { quiet, ended, deadline, too_long };

// Reads what the terminal shows into `raw` until the program is silent for
// `quiet`, has ended (the terminal's other side closed) or the deadline has
// passed.
Read read_until_quiet(int pty, std::string& raw, std::chrono::milliseconds quiet, clock::time_point deadline)
{
    for (;;) {
        if (raw.size() > console::output_limit)
            return Read::too_long;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left <= 0ms)
            return Read::deadline;
        pollfd fd{pty, POLLIN, 0};
        int ready = ::poll(&fd, 1, static_cast<int>(std::min(quiet, left).count()));
        if (ready < 0 && errno != EINTR)
            console::fail("poll");
        if (ready == 0)
            return left > quiet ? Read::quiet : Read::deadline;
        if (ready < 0)
            continue;
        char buffer[4096];
        ssize_t n = ::read(pty, buffer, sizeof buffer);
        if (n > 0)
            raw.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            return Read::ended;  // Linux reports the closed other side as EIO, others as the end
    }
}

}  // namespace

console::Result replay(const std::string& path, std::string_view screen)
{
    const auto deadline = clock::now() + console::time_limit;
    winsize size{24, 80, 0, 0};
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0)
        console::fail("forkpty");
    if (pid == 0) {
        // A terminal as a shell leaves it: lines edited and echoed, Enter read
        // as a line end, and each line end written as "\r\n".
        termios mode{};
        if (::tcgetattr(0, &mode) == 0) {
            mode.c_lflag |= ICANON | ECHO;
            mode.c_iflag |= ICRNL;
            mode.c_oflag |= OPOST | ONLCR;
            ::tcsetattr(0, TCSANOW, &mode);
        }
        console::exec_program(path);
    }
    console::Fd pty(master);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);  // no later program inherits this terminal

    console::Result result;
    std::string raw;
    Read read;
    while ((read = read_until_quiet(pty.get(), raw, quiet_time(), deadline)) == Read::quiet) {
        // The program is silent. Every program writes something before it
        // waits, so a silent one that has shown nothing yet is still starting.
        const std::string so_far = shown(raw);
        if (so_far.empty())
            continue;
        // It waits for input: type the rest of the screen's current line, if
        // the screen shows that much. If not, the screens already differ.
        if (!screen.starts_with(so_far))
            break;
        std::string_view rest = screen.substr(so_far.size());
        if (rest.empty()) {
            // The whole screen is shown and the program is silent: it ends by
            // itself in its own time (a sanitizer's checks at its exit take a
            // while on a busy machine), or it is still running at the deadline.
            read = read_until_quiet(pty.get(), raw, console::time_limit, deadline);
            break;
        }
        std::size_t end = rest.find('\n');
        if (end == std::string_view::npos)
            break;
        std::string typed(rest.substr(0, end));
        typed += '\r';  // the Enter key
        for (std::string_view left = typed; !left.empty();) {
            ssize_t n = ::write(pty.get(), left.data(), left.size());
            if (n < 0 && errno != EINTR)
                console::fail("write");
            if (n > 0)
                left.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    result.too_long = read == Read::too_long;
    if (read == Read::quiet)
        ::kill(pid, SIGKILL);  // waits for input that the screen does not show
    console::wait_for(pid, deadline, result);
    result.out = shown(raw);
    return result;
}

}  // namespace terminal
