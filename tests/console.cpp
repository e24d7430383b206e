#include "console.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace console {
namespace {

using clock = std::chrono::steady_clock;

struct Pipe {
    Fd read, write;
};

// Descriptors of the harness are closed in the programs it starts: a program
// gets its own standard input and output and nothing else of the harness.
int close_on_exec(int fd)
{
    if (fd >= 0)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

Pipe make_pipe()
{
    int fds[2];
    if (::pipe(fds) != 0)
        fail("pipe");
    return {Fd(close_on_exec(fds[0])), Fd(close_on_exec(fds[1]))};
}

Fd open_file(const char* path, int flags)
{
    int fd = close_on_exec(::open(path, flags));
    if (fd < 0)
        fail(path);
    return Fd(fd);
}

// The harness itself must not die of SIGPIPE when a program exits without
// reading all of its input, and descriptors 0 to 2 must be taken, so that no
// pipe of a run is given one of them by chance (as when the suite itself
// runs with its standard input closed).
void prepare()
{
    static const bool done = [] {
        std::signal(SIGPIPE, SIG_IGN);
        for (int fd = 0; fd <= 2; ++fd)
            if (::fcntl(fd, F_GETFD) == -1)
                ::open("/dev/null", O_RDWR);  // takes the lowest free descriptor, this one
        return true;
    }();
    (void)done;
}

// Starts `path` with `in` as descriptor 0 (closed when -1) and `out` as 1.
pid_t spawn(const std::string& path, int in, int out)
{
    pid_t pid = ::fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        if (in >= 0)
            ::dup2(in, 0);
        else
            ::close(0);
        ::dup2(out, 1);
        exec_program(path);
    }
    return pid;
}

int remaining_ms(clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Writes `input` to `feed` and closes it, while reading `drain` into `out`,
// until the input is written and `drain` is at its end or `out` holds
// `size` bytes, or the deadline passes. An invalid descriptor counts as done.
// Returns false when the output passed output_limit: reading stops there.
bool pump(Fd& feed, std::string_view input, Fd& drain, std::string& out, clock::time_point deadline,
          std::size_t size = std::string::npos)
{
    if (feed.get() >= 0 && input.empty())
        feed.reset();
    if (feed.get() >= 0)
        ::fcntl(feed.get(), F_SETFL, O_NONBLOCK);
    while (feed.get() >= 0 || (drain.get() >= 0 && out.size() < size)) {
        if (out.size() > output_limit)
            return false;
        pollfd fds[2] = {{feed.get(), POLLOUT, 0}, {drain.get(), POLLIN, 0}};
        if (out.size() >= size)
            fds[1].fd = -1;
        int ready = ::poll(fds, 2, remaining_ms(deadline));
        if (ready < 0 && errno != EINTR)
            fail("poll");
        if (ready == 0)
            return true;  // deadline
        if (fds[0].revents) {
            ssize_t n = ::write(feed.get(), input.data(), input.size());
            if (n > 0)
                input.remove_prefix(static_cast<std::size_t>(n));
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || input.empty())
                feed.reset();  // all written, or the program closed its input
        }
        if (fds[1].revents) {
            char buffer[4096];
            std::size_t want = std::min(sizeof buffer, size - out.size());
            ssize_t n = ::read(drain.get(), buffer, want);
            if (n > 0)
                out.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                drain.reset();  // end of the program's output
        }
    }
    return out.size() <= output_limit;
}

}  // namespace

void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

std::string program(std::string_view name) { return std::string(PROGRAM_DIR) + "/" + std::string(name); }

const std::vector<std::string>& programs()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        std::istringstream split(PROGRAM_NAMES);
        for (std::string name; split >> name;)
            list.push_back(name);
        return list;
    }();
    return names;
}

std::string source(std::string_view relative)
{
    return std::string(SOURCE_DIR) + "/" + std::string(relative);
}

void exec_program(const std::string& path)
{
    std::vector<std::string> words;
    if (const char* wrapper = std::getenv("CONSOLE_TEST_WRAPPER")) {
        std::istringstream split(wrapper);
        for (std::string word; split >> word;)
            words.push_back(word);
    }
    words.push_back(path);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    std::signal(SIGPIPE, SIG_DFL);
    const rlimit file_size{output_limit + 1, output_limit + 1};  // past it, the program gets SIGXFSZ
    ::setrlimit(RLIMIT_FSIZE, &file_size);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

void wait_for(pid_t pid, clock::time_point deadline, Result& result)
{
    int status = 0;
    for (;;) {
        if (result.too_long)
            ::kill(pid, SIGKILL);
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            fail("waitpid");
        if (clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    result.status = !result.timed_out && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Result run(const std::string& path, std::string_view input)
{
    return run(path, Input::text, Output::pipe, input);
}

Result run(const std::string& path, Input in, Output out, std::string_view input)
{
    prepare();
    const auto deadline = clock::now() + time_limit;

    Fd child_in, feed, held;  // held: the write end of an open pipe, kept until the end
    if (in == Input::text || in == Input::open_pipe) {
        Pipe p = make_pipe();
        child_in = std::move(p.read);
        (in == Input::text ? feed : held) = std::move(p.write);
    } else if (in == Input::dev_null) {
        child_in = open_file("/dev/null", O_RDONLY);
    }

    Fd child_out, drain, file;
    if (out == Output::pipe) {
        Pipe p = make_pipe();
        child_out = std::move(p.write);
        drain = std::move(p.read);
    } else if (out == Output::file) {
        char name[] = "/tmp/console-output-XXXXXX";
        int fd = close_on_exec(::mkstemp(name));
        if (fd < 0)
            fail("mkstemp");
        ::unlink(name);
        file = Fd(fd);
        child_out = Fd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    } else {
        child_out = open_file("/dev/full", O_WRONLY);
    }

    pid_t pid = spawn(path, child_in.get(), child_out.get());
    child_in.reset();
    child_out.reset();

    Result result;
    result.too_long = !pump(feed, input, drain, result.out, deadline);
    wait_for(pid, deadline, result);

    if (file.get() >= 0) {
        char buffer[4096];
        ssize_t n;
        for (off_t at = 0;
             result.out.size() <= output_limit && (n = ::pread(file.get(), buffer, sizeof buffer, at)) > 0;
             at += n)
            result.out.append(buffer, static_cast<std::size_t>(n));
        result.too_long = result.out.size() > output_limit;
    }
    return result;
}

Session::Session(const std::string& path) : deadline_(clock::now() + time_limit)
{
    prepare();
    Pipe in = make_pipe();
    Pipe out = make_pipe();
    pid_ = spawn(path, in.read.get(), out.write.get());
    in_ = std::move(in.write);
    out_ = std::move(out.read);
}

Session::~Session()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string Session::await(std::size_t size)
{
    std::string got = std::exchange(pending_, {});
    Fd none;
    if (got.size() < size)
        pump(none, {}, out_, got, deadline_, size);
    if (got.size() > size) {
        pending_ = got.substr(size);
        got.resize(size);
    }
    return got;
}

bool Session::waiting(std::chrono::milliseconds pause)
{
    if (!pending_.empty() || out_.get() < 0)
        return false;
    Fd none;
    pump(none, {}, out_, pending_, std::min(deadline_, clock::now() + pause), 1);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);  // looks, does not reap
    return pending_.empty() && out_.get() >= 0 && info.si_pid == 0;
}

void Session::send(std::string_view text)
{
    while (!text.empty() && in_.get() >= 0) {
        ssize_t n = ::write(in_.get(), text.data(), text.size());
        if (n > 0)
            text.remove_prefix(static_cast<std::size_t>(n));
        else if (errno != EINTR)
            in_.reset();  // the program has closed its input
    }
}

Result Session::finish()
{
    in_.reset();
    Result result;
    result.out = std::exchange(pending_, {});
    Fd none;
    result.too_long = !pump(none, {}, out_, result.out, deadline_);
    wait_for(std::exchange(pid_, -1), deadline_, result);
    return result;
}

}  // namespace console
