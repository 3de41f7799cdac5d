// fork/exec with pipes drained through poll, so a chatty tool never blocks on a full pipe; every
// run ends within a fixed time, killed if it must, so a hanging tool fails its test instead of CI.
#include "tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

const int kRunSeconds = 120;

// Monotonic seconds, so a change of the system clock cannot move a deadline.
double Now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Runs in the forked child and does not return. _exit skips the exit handlers and stdio buffers
// copied from the parent, which would otherwise run or be flushed twice. Status 126 means cwd
// could not be entered, 127 that the program could not be started.
[[noreturn]] void ExecTool(const std::vector<std::string>& argv, const std::string& cwd) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
        _exit(126);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    // execv does not search PATH, so argv[0] must be a path; a relative one is resolved after the
    // chdir above.
    execv(args[0], args.data());
    _exit(127);
}

// Reaps the child, trying again when a signal interrupts the wait. A tool ended by signal 11 gives
// 128 + 11 = 139; after a timeout the answer is -1 whatever the status says.
int WaitForExit(pid_t pid, bool killed) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (killed) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& argv, const std::string& input, const std::string& cwd) {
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
        // The copies on 0, 1 and 2 remain. If the child kept in[1], it would hold a write end of
        // its own stdin and never see end of file there.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            close(fd);
        }
        ExecTool(argv, cwd);
    }
    // The parent drops the child's ends for the same reason: out and err report end of file only
    // when no writer is left.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A tool may exit without reading its input. With SIGPIPE ignored, the write fails instead of
    // ending the test program; the setting stays on for the whole process.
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
    // Counts out and err only; stdin does not keep the loop going.
    int openPipes = 2;
    while (openPipes > 0) {
        // A closed output pipe becomes -1, which poll skips with empty revents, so the slots keep
        // their places. The stdin slot is last and is left out by the count instead.
        struct pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        // The 200 ms limit brings a silent tool's run back to the deadline check.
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
            // A hang-up also leads to a read, which first delivers what is still in the pipe and
            // then returns 0.
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[65536];
                ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
                if (got <= 0) {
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
            // A failed write, as when the tool has closed its stdin, ends the feeding just as the
            // last byte does. Closing the pipe is what gives the tool its end of file.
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
    int master = -1;
    // forkpty puts the terminal on the child's 0, 1 and 2; the child then moves 2 to the pipe, so
    // error text stays apart from the screen text.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        dup2(err[1], 2);
        close(err[0]);
        close(err[1]);
        ExecTool(argv, cwd);
    }
    close(err[1]);
    ToolRun run = {0, "", ""};
    bool killed = false;
    double deadline = Now() + kRunSeconds;
    size_t next = 0;
    size_t searchFrom = 0;
    size_t errSearchFrom = 0;
    double answerDue = Now() + 10;
    bool masterOpen = true, errOpen = true;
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
                // On Linux, reading the master fails with EIO once the program's side is closed,
                // so an error counts as the end too.
                if (got <= 0) {
                    (i == 0 ? masterOpen : errOpen) = false;
                } else {
                    (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(got));
                }
            }
        }
        // At most one answer is typed per pass. The two streams are searched separately, and after
        // 10 s the answer goes out even if its prompt has not appeared.
        if (masterOpen && next < answers.size() &&
            (run.out.find(answers[next].prompt, searchFrom) != std::string::npos ||
             run.err.find(answers[next].prompt, errSearchFrom) != std::string::npos || Now() > answerDue)) {
            // The next search starts behind all output so far, so a prompt asked twice is not
            // matched by its first showing: with 40 bytes on the screen now, it looks from byte 40
            // on.
            searchFrom = run.out.size();
            errSearchFrom = run.err.size();
            const std::string& typed = answers[next].typed;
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
    if (path.empty() || path == "/") {
        return;
    }
    // rm cannot empty a folder that lacks write or search permission, so the owner's rights are
    // restored first.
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

int RunPython(const std::string& script, const std::string& cwd) {
    // The script travels as an argument, so no script file appears in cwd.
    ToolRun r = RunTool({"/usr/bin/python3", "-c", script}, "", cwd);
    if (r.exitCode != 0) {
        fprintf(stderr, "python3 failed (%d): %s\n", r.exitCode, r.err.c_str());
    }
    return r.exitCode;
}
