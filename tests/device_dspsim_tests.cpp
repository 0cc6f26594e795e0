/*
 * Runs the dspsim program as a child process and checks it from outside: its exit status, its
 * output, its trace file and the bytes it exchanges over a pseudo-terminal. Sim owns the child and
 * the test's ends of its pipes. Most tests first read the slave's path with firstLine(), which
 * also waits until the port is there, then open the port, send a request and compare the reply.
 * The child ends by a closed input, a signal or its own options, and waitExit() gives the status.
 * Units are numbered from 1 on the command line but from 0 on the wire, so unit 5 is addressed as
 * 4.
 */
#include "device_pty_support.h"
#include "device_test_support.h"

#include "protocol/replies.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>

using namespace device_test;

namespace {

// What dspsim gets as standard input: a pipe the test holds, or /dev/null as a script's
// background job gets it.
enum class Input { Pipe, DevNull };

// dspsim as a child process with pipes on its standard output and error. Whatever happens in
// the test, the destructor kills and reaps it.
class Sim {
public:
    // On an early return pid_ stays -1, which started() reports as false and the destructor takes
    // as nothing to kill.
    explicit Sim(const std::vector<std::string>& args, Input input = Input::Pipe) {
        int in[2] = {-1, -1}, out[2], err[2];
        if (input == Input::Pipe) {
            // Close-on-exec keeps these descriptors out of the new program; the copies made by
            // dup2 do not inherit the flag. If the child kept the write end of its own input,
            // closing stdin_ would never give it an end of file.
            if (::pipe2(in, O_CLOEXEC))
                return;
        } else if ((in[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) < 0) {
            return;
        }
        if (::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
            return;
        // Built before the fork: the child may only make async-signal-safe calls.
        std::vector<char*> argv;
        // execv takes pointers to non-const char but does not change the strings. The pointers
        // borrow from args, which outlives the call.
        argv.push_back(const_cast<char*>(DSPSIM_PATH));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = ::fork();
        // If execv fails, _exit ends the child with 127 without running the exit handlers or
        // flushing the buffers copied from the test process.
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            ::execv(DSPSIM_PATH, argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        // The child's ends were closed just above, so reads here reach end of file once the child
        // is gone. With /dev/null there is no write end and stdin_ stays -1.
        stdin_ = in[1];
        stdout_ = out[0];
        stderr_ = err[0];
    }
    ~Sim() {
        // Both conditions matter: kill with -1 would signal every process the user may signal, and
        // the number of a reaped child may already belong to another process.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {stdin_, stdout_, stderr_})
            if (fd >= 0)
                ::close(fd);
    }

    // Tells that the fork worked, not that the program could be executed; a failed execv shows up
    // as exit status 127.
    bool started() const { return pid_ > 0; }

    // The first line on its standard output: the slave's path.
    std::string firstLine() {
        // Reads one byte at a time so that nothing after the newline is taken from the pipe. At
        // end of file, on an error or when the time is up, it returns what has come so far, which
        // may be empty.
        std::string line;
        const auto end = Clock::now() + kGenerous;
        char c;
        while (Clock::now() < end) {
            // The short timeout lets the loop look at its deadline even when the child writes
            // nothing.
            pollfd p{stdout_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            if (::read(stdout_, &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        return line;
    }

    // Takes 1 for standard output and any other number for standard error. It blocks until end of
    // file, so the tests call it after waitExit().
    std::string readAll(int which) {
        const int fd = which == 1 ? stdout_ : stderr_;
        std::string text;
        char buf[512];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            text.append(buf, static_cast<std::size_t>(n));
        return text;
    }

    void closeStdin() {
        ::close(stdin_);
        // Keeps the destructor from closing the same number again, which could by then be another
        // open file.
        stdin_ = -1;
    }
    void signal(int sig) { ::kill(pid_, sig); }

    // Whether the child ended within `limit`; a child that did is reaped for waitExit().
    bool endsWithin(std::chrono::milliseconds limit) {
        return waitUntil([&] { return reaped(); }, limit);
    }

    // Waits for the child to end; its exit status, or -1 if it did not end in time.
    int waitExit() {
        if (!endsWithin(kGenerous))
            return -1;
        // A death by signal becomes 128 plus its number, as in a shell: SIGTERM would give 143. A
        // test that expects 0 after a signal thus requires dspsim to catch it and end in order.
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }

private:
    bool reaped() {
        // A child can be reaped only once, so exited_ remembers it and status_ keeps the result
        // for later calls. WNOHANG makes waitpid return 0 while the child still runs.
        if (!exited_ && pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_)
            exited_ = true;
        return exited_;
    }

    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
    int stdin_ = -1, stdout_ = -1, stderr_ = -1;
};

std::vector<std::string> readLines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Closes the descriptor at the end of the scope, also when an ASSERT leaves the test early. A copy
// would close it twice.
struct ClientFd {
    int fd;
    ~ClientFd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

TEST(DeviceDspsim, RoundTripsTheIdentificationOverItsPseudoTerminal) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const auto link = dir.path() / "ttyDSP";
    const auto trace = dir.path() / "trace.txt";
    Sim sim({"--ids", "1,5", "--link", link.string(), "--trace", trace.string()});
    ASSERT_TRUE(sim.started());
    const std::string slave = sim.firstLine();
    ASSERT_FALSE(slave.empty());
    EXPECT_EQ(std::filesystem::read_symlink(link), slave);

    {
        ClientFd c{openClient(link.string())};
        ASSERT_GE(c.fd, 0) << slave;
        ASSERT_TRUE(writeAll(c.fd, *protocol::FromHex("A5 A5 A5 00 A2 00 A0 00 00 00 02 AA")));
        // The reply is 10 bytes up to and including the length, 24 of text (hex 18), then two
        // closing bytes: 36.
        const Bytes reply = readBytes(c.fd, 36);
        EXPECT_EQ(hex(reply), "A5 A5 A5 00 52 00 A0 00 00 18 4C 55 4D 45 4E 4B 4F 52 41 20 56 "
                              "32 2E 31 2E 30 20 20 20 20 20 20 20 20 E7 AA");
        // The second device answers too, from its own id.
        ASSERT_TRUE(writeAll(c.fd, readRequest(4, 0xA0)));
        // Byte 3 carries the wire id. at() throws if the reply came too short, where [] would read
        // past its end.
        EXPECT_EQ(readBytes(c.fd, 36).at(3), 4);
    }

    // Two requests and two replies make four lines. Another process writes them, so the test waits
    // for them to arrive.
    ASSERT_TRUE(waitUntil([&] { return readLines(trace).size() >= 4; }));
    const auto lines = readLines(trace);
    EXPECT_NE(lines[0].find(" RX A5 A5 A5 00 A2 00 A0 00 00 00 02 AA"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(" TX A5 A5 A5 00 52 00 A0 00 00 18 4C"), std::string::npos) << lines[1];

    sim.closeStdin();
    EXPECT_EQ(sim.waitExit(), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(link)) << "the link is removed on exit";
}

TEST(DeviceDspsim, SignalsEndItAndOnlyAPipesEndOfFileDoes) {
    struct Case {
        const char* name;
        Input input;
        int signal; // 0: close the pipe instead
    };
    const Case cases[] = {
        {"pipe, SIGTERM", Input::Pipe, SIGTERM},
        {"pipe closed", Input::Pipe, 0},
        {"/dev/null, SIGTERM", Input::DevNull, SIGTERM},
        {"/dev/null, SIGHUP", Input::DevNull, SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto link = dir.path() / "port";
        Sim sim({"--baud", "0", "--link", link.string()}, c.input);
        ASSERT_FALSE(sim.firstLine().empty());
        ASSERT_TRUE(std::filesystem::is_symlink(link));
        if (c.input == Input::DevNull) {
            // /dev/null is at end of file from the start: it must not count.
            {
                ClientFd fd{openClient(link.string())};
                ASSERT_GE(fd.fd, 0);
                ASSERT_TRUE(writeAll(fd.fd, readRequest(0, 0xA0)));
                EXPECT_EQ(readBytes(fd.fd, 36).size(), 36u) << "it serves";
            }
            // Still running after 200 ms, although its input has been at end of file all along.
            EXPECT_FALSE(sim.endsWithin(std::chrono::milliseconds(200)));
        }
        if (c.signal)
            sim.signal(c.signal);
        else
            sim.closeStdin();
        EXPECT_EQ(sim.waitExit(), 0);
        EXPECT_FALSE(std::filesystem::is_symlink(link));
    }
}

TEST(DeviceDspsim, HangupAfterClosesThePortAndEnds) {
    Sim sim({"--baud", "0", "--hangup-after-ms", "300"});
    const std::string slave = sim.firstLine();
    ClientFd c{openClient(slave)};
    ASSERT_GE(c.fd, 0);
    pollfd p{c.fd, POLLIN, 0};
    // poll reports a hangup or an error without being asked for it, so POLLIN is enough here. The
    // limit of ten seconds is far above the 300 ms.
    ASSERT_EQ(::poll(&p, 1, 10'000), 1);
    EXPECT_TRUE(p.revents & (POLLHUP | POLLERR)) << p.revents;
    EXPECT_EQ(sim.waitExit(), 0);
}

TEST(DeviceDspsim, HelpAndBadOptions) {
    {
        Sim sim({"--help"});
        EXPECT_EQ(sim.waitExit(), 0);
        const std::string out = sim.readAll(1);
        EXPECT_NE(out.find("--hangup-after-ms"), std::string::npos) << out;
    }
    // A value that is refused, an option without its value and an unknown option: each must exit
    // with 2 and be named on standard error.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--ids", "300"}, {"--baud"}, {"--what"}}) {
        SCOPED_TRACE(args[0]);
        Sim sim(args);
        EXPECT_EQ(sim.waitExit(), 2);
        EXPECT_NE(sim.readAll(2).find(args[0]), std::string::npos);
        EXPECT_EQ(sim.readAll(1), "") << "no port is opened";
    }
}

TEST(DeviceDspsim, FaultOptionsReachTheBus) {
    struct Case {
        std::vector<std::string> args;
        std::function<void(const Bytes&)> check;
    };
    const Case cases[] = {
        {{"--bad-ident"},
         [](const Bytes& r) {
             ASSERT_EQ(r.size(), 36u);
             // Bytes 10 to 33 hold the text of the identification.
             EXPECT_NE(std::string(r.begin() + 10, r.begin() + 34), protocol::kIdentification);
         }},
        {{"--corrupt-every", "1"},
         [](const Bytes& r) {
             ASSERT_EQ(r.size(), 36u);
             EXPECT_NE(r.back(), 0xAA) << hex(r);
         }},
        {{"--ids", "9"}, [](const Bytes& r) { EXPECT_EQ(r.size(), 0u) << "wire id 0 is nobody"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--baud", "0"});
        Sim sim(args);
        const std::string slave = sim.firstLine();
        ClientFd fd{openClient(slave)};
        ASSERT_GE(fd.fd, 0) << slave;
        ASSERT_TRUE(writeAll(fd.fd, readRequest(0, 0xA0)));
        // A missing reply is only known by waiting; half a second is ample at no pacing.
        c.check(readBytes(fd.fd, 36, std::chrono::milliseconds(500)));
    }
}

TEST(DeviceDspsim, ManyLivelyUnitsDifferAndOneLeavesTheBusForAWhile) {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now(); // the emulator's clock starts later than this
    // Takes unit 2 off the bus from 0 ms for 3000 ms; "1-3,7" makes units 1, 2, 3 and 7.
    Sim sim({"--ids", "1-3,7", "--lively", "--off-bus", "2:0:3000", "--baud", "0"});
    const std::string slave = sim.firstLine();
    ClientFd fd{openClient(slave)};
    ASSERT_GE(fd.fd, 0) << slave;

    // Returns the name of preset 1 of a unit, or a placeholder that fails the searches below if
    // the reply cannot be decoded.
    auto names = [&](std::uint8_t wireId) {
        EXPECT_TRUE(writeAll(fd.fd, readRequest(wireId, protocol::CmdPresetNames)));
        const auto decoded = protocol::DecodeNames(readBytes(fd.fd, 412));
        if (!decoded)
            return std::string("(no names)");
        const auto first = decoded->name(1);
        return std::string(first.begin(), first.end());
    };
    const std::string one = names(0), seven = names(6);
    EXPECT_NE(one.find(" 1 "), std::string::npos) << one;
    EXPECT_NE(seven.find(" 7 "), std::string::npos) << seven;

    // Unit 2 answers nothing in its first three seconds, then answers as ever.
    bool answered = false;
    while (!answered && Clock::now() - started < kGenerous) {
        ASSERT_TRUE(writeAll(fd.fd, readRequest(1, protocol::CmdVersion)));
        answered = readBytes(fd.fd, 36, std::chrono::milliseconds(250)).size() == 36;
        if (answered) {
            // Sound because `started` was taken before the emulator's own clock began: three
            // seconds on its clock are at least three on this one.
            EXPECT_GE(Clock::now() - started, std::chrono::seconds(3)) << "off the bus yet heard";
        }
    }
    EXPECT_TRUE(answered) << "unit 2 never came back";
    EXPECT_EQ(names(0), one) << "the others were there all along";
}
