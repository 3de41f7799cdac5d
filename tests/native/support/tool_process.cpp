// fork/exec with pipes drained through poll, so a chatty tool never blocks on a full pipe; every
// run ends within a fixed time, killed if it must, so a hanging tool fails its test instead of CI.
#include "tool_process.h"

#include <ctype.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

const int kRunSeconds = 120;

// The monotonic clock keeps a change of the system time from shortening or stretching a deadline.
double Now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

const char* WindowsToolFolder() {
    const char* folder = getenv("ZAVVO_WINDOWS_TOOLS");
    return folder && *folder ? folder : nullptr;
}

// argv as it runs: a tool named zavvo-mksfx or zavvo-unsfx becomes its Windows program behind the
// runner when the Windows tools are under test. Made before fork, so the child only execs.
std::vector<std::string> ProgramToRun(const std::vector<std::string>& argv) {
    if (!WindowsToolsUnderTest() || argv.empty()) {
        return argv;
    }
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole of argv[0] is the
    // name.
    std::string name = argv[0].substr(argv[0].rfind('/') + 1);
    if (name != "zavvo-mksfx" && name != "zavvo-unsfx") {
        return argv;
    }
    std::vector<std::string> run = {getenv("ZAVVO_WINDOWS_RUNNER"),
                                    std::string(WindowsToolFolder()) + "/" + name + ".exe"};
    run.insert(run.end(), argv.begin() + 1, argv.end());
    return run;
}

// The text Wine's console shows of what it drew on the terminal: it hides and shows the cursor
// around each character, draws a space as "erase to the end of the line, then n columns right", and
// ends a line with "\r\r\n". A sequence cut at the end of what arrived so far waits for the rest.
std::string ShownText(const std::string& drawn) {
    std::string shown;
    for (size_t i = 0; i < drawn.size();) {
        if (drawn.compare(i, 2, "\x1b[") == 0) {
            size_t end = i + 2;
            while (end < drawn.size() && !isalpha(static_cast<unsigned char>(drawn[end]))) {
                end++;
            }
            // Nothing is lost by stopping here: the caller keeps all the drawn bytes and converts
            // them again from the start after each read.
            if (end == drawn.size()) {
                break;
            }
            // "\x1b[5C" becomes five spaces. "\x1b[C" has no number, so atoi gives 0 and max makes
            // it one space. Sequences with another final letter leave no text.
            if (drawn[end] == 'C') {
                shown.append(static_cast<size_t>(std::max(1, atoi(drawn.c_str() + i + 2))), ' ');
            }
            i = end + 1;
        } else if (drawn.compare(i, 3, "\r\r\n") == 0) {
            shown += "\r\n";
            i += 3;
        } else {
            shown += drawn[i++];
        }
    }
    return shown;
}

// Wine's console reads the keyboard once it has put the terminal in raw mode, and flushes what was
// typed before: wait for that, as a user's typing would. Enter is a carriage return there.
void TypeAsOnWindowsConsole(int terminal, std::string* typed) {
    struct termios mode;
    // A cleared ICANON is the sign of raw mode. The wait is bounded at 2000 turns of 10 ms, about
    // 20 s, after which the answer is typed anyway.
    for (int i = 0; i < 2000 && tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ICANON); i++) {
        usleep(10000);
    }
    std::replace(typed->begin(), typed->end(), '\n', '\r');
}

// Runs in the forked child, so it leaves with _exit: exit would flush the stdio buffers copied
// from the test program and print their text twice. 126 and 127 follow the shell's codes for a
// command that cannot run.
[[noreturn]] void ExecTool(const std::vector<std::string>& argv, const std::string& cwd) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
        _exit(126);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    // execv does not search PATH, so argv[0] must be a path, and a relative one is resolved from
    // cwd, since chdir came first.
    execv(args[0], args.data());
    _exit(127);
}

int WaitForExit(pid_t pid, bool killed) {
    int status = 0;
    // A signal can interrupt the wait; trying again makes sure the child is reaped and status is
    // filled in.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Tells a timeout from a crash: our own SIGKILL would otherwise read as 128 + 9 = 137, while a
    // tool that dies of SIGSEGV gives 139.
    if (killed) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

bool WindowsToolsUnderTest() {
    return WindowsToolFolder() && getenv("ZAVVO_WINDOWS_RUNNER");
}

ToolRun RunTool(const std::vector<std::string>& argv, const std::string& input, const std::string& cwd) {
    const std::vector<std::string> program = ProgramToRun(argv);
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) {
        return {-1, "", "pipe failed"};
    }
    pid_t pid = fork();
    if (pid == 0) {
        setsid();  // no controlling terminal: /dev/tty cannot be opened
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child must not keep in[1]: as long as it held a write end of its own input, it would
        // never see the end of that input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            close(fd);
        }
        ExecTool(program, cwd);
    }
    // The parent gives up the child's ends, since out[0] and err[0] report their end only once no
    // process holds a write end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A tool may exit before it has read all its input. The write then fails with EPIPE instead of
    // killing the test program.
    signal(SIGPIPE, SIG_IGN);
    // A blocking write of a large input could wait for the tool while the tool waits for its
    // output to be read.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    if (input.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    ToolRun run = {0, "", ""};
    bool killed = false;
    double deadline = Now() + kRunSeconds;
    int openPipes = 2;
    // Runs until both outputs have ended, not until the child exits, so the last output is read
    // before the exit status is collected.
    while (openPipes > 0) {
        struct pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        // The 200 ms limit lets the deadline be checked while the tool is silent. The input pipe
        // stands last so that a count of 2 leaves it out.
        int n = poll(fds, in[1] >= 0 ? 3 : 2, 200);
        if (Now() > deadline) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (n <= 0) {
            continue;
        }
        for (int i = 0; i < 2; i++) {
            // A hang-up can be reported while bytes are still in the pipe, so reading goes on
            // until read returns 0 or fails.
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[65536];
                ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
                if (got <= 0) {
                    // The variable is set to -1 because poll skips negative descriptors and the
                    // closing loop at the end must not close this one again.
                    close(fds[i].fd);
                    (i == 0 ? out[0] : err[0]) = -1;
                    openPipes--;
                } else {
                    (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(got));
                }
            }
        }
        if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t put = write(in[1], input.data() + written, input.size() - written);
            if (put > 0) {
                written += static_cast<size_t>(put);
            }
            // Closing the pipe tells the tool that its input is complete. A failed write also ends
            // the feeding.
            if (put < 0 || written == input.size()) {
                close(in[1]);
                in[1] = -1;
            }
        }
    }
    for (int fd : {in[1], out[0], err[0]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    run.exitCode = WaitForExit(pid, killed);
    return run;
}

ToolRun RunToolOnTerminal(const std::vector<std::string>& argv,
                          const std::vector<TerminalAnswer>& answers,
                          const std::string& cwd) {
    int err[2];
    if (pipe(err)) {
        return {-1, "", "pipe failed"};
    }
    const std::vector<std::string> program = ProgramToRun(argv);
    // ProgramToRun returns argv unchanged unless it puts the Windows program in its place.
    const bool drawn = program != argv;  // by Wine's console
    struct winsize wide = {500, 1000, 0, 0};
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, drawn ? &wide : nullptr);
    if (pid == 0) {
        // forkpty has put all three standard streams on the terminal; standard error is moved to
        // the pipe so it can be told from the screen.
        dup2(err[1], 2);
        close(err[0]);
        close(err[1]);
        ExecTool(program, cwd);
    }
    close(err[1]);
    ToolRun run = {0, "", ""};
    bool killed = false;
    double deadline = Now() + kRunSeconds;
    size_t next = 0;
    // Each prompt is looked for only in text that came after the previous answer, so two answers
    // with the same prompt wait for two showings of it.
    size_t searchFrom = 0;
    size_t errSearchFrom = 0;
    double answerDue = Now() + 10;
    bool masterOpen = true, errOpen = true;
    std::string screen;  // what Wine's console drew
    while (masterOpen || errOpen) {
        struct pollfd fds[2] = {{masterOpen ? master : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        poll(fds, 2, 100);
        if (Now() > deadline) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[4096];
                ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
                // On Linux, reading the master fails with EIO once the last program has closed the
                // terminal, so an error counts as the end just like 0.
                if (got <= 0) {
                    (i == 0 ? masterOpen : errOpen) = false;
                } else if (i == 0 && drawn) {
                    // The raw bytes are kept because one read may end in the middle of an escape
                    // sequence.
                    screen.append(buffer, static_cast<size_t>(got));
                    run.out = ShownText(screen);
                } else {
                    (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(got));
                }
            }
        }
        // At most one answer is typed per turn, and the 10 s fallback starts anew after each.
        if (masterOpen && next < answers.size() &&
            (run.out.find(answers[next].prompt, searchFrom) != std::string::npos ||
             run.err.find(answers[next].prompt, errSearchFrom) != std::string::npos || Now() > answerDue)) {
            searchFrom = run.out.size();
            errSearchFrom = run.err.size();
            std::string typed = answers[next].typed;
            if (drawn) {
                TypeAsOnWindowsConsole(master, &typed);
            }
            (void)!write(master, typed.data(), typed.size());
            next++;
            answerDue = Now() + 10;
        }
    }
    close(master);
    close(err[0]);
    run.exitCode = WaitForExit(pid, killed);
    return run;
}

std::string MakeTempFolder(const char* tag) {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zavvo-" + tag + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

void RemoveTree(const std::string& path) {
    // An empty path is what MakeTempFolder returns on failure, so a test can pass its result on
    // unchecked.
    if (path.empty() || path == "/") {
        return;
    }
    // rm cannot empty a folder that its owner may not write to or search, so the permissions come
    // back first.
    ToolRun r = RunTool({"/bin/chmod", "-R", "u+rwx", path});
    (void)r;
    RunTool({"/bin/rm", "-rf", path});
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool PathExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The script travels as one argument, so it needs no shell quoting and leaves no file in cwd.
int RunPython(const std::string& script, const std::string& cwd) {
    ToolRun r = RunTool({"/usr/bin/python3", "-c", script}, "", cwd);
    if (r.exitCode != 0) {
        fprintf(stderr, "python3 failed (%d): %s\n", r.exitCode, r.err.c_str());
    }
    return r.exitCode;
}
