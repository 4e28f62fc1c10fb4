#pragma once
// The review service as a real child process for the tests that speak to it
// over HTTP: started with the given arguments, its port read from the line it
// prints when it listens, its output drained so it never blocks on a full
// pipe, and stopped with SIGTERM when the test is done with it.
// REVIEW_SERVICE names the built executable.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace review::testing {

struct service_process {
    pid_t pid = -1;
    int port = 0;
    /// What it printed up to the line that names its port; all of it when it names none.
    std::string output;

    /// `input`, when not empty, is written to its standard input (a credential for --token-stdin).
    explicit service_process(std::vector<std::string> args, bool wait_for_port = true, std::string input = "") {
        int out[2];
        int in[2];
        if (pipe(out) != 0 || pipe(in) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(in[0], STDIN_FILENO);
            close(in[1]);
            dup2(out[1], STDOUT_FILENO);
            dup2(out[1], STDERR_FILENO);
            close(out[0]);
            std::vector<char*> argv{const_cast<char*>(REVIEW_SERVICE)};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(REVIEW_SERVICE, argv.data());
            _exit(127);
        }
        close(out[1]);
        close(in[0]);
        if (!input.empty() && write(in[1], input.data(), input.size()) < 0) input.clear();
        close(in[1]);
        FILE* stream = fdopen(out[0], "r");
        char line[1024] = {};
        while (std::fgets(line, sizeof line, stream)) {
            output += line;
            const std::string text = line;
            if (wait_for_port && text.find("listening on http://") != std::string::npos) {
                port = std::stoi(text.substr(text.rfind(':') + 1));
                break;
            }
        }
        std::thread([stream] {
            char sink[512];
            while (std::fgets(sink, sizeof sink, stream)) {
            }
            std::fclose(stream);
        }).detach();
    }

    service_process(const service_process&) = delete;
    service_process& operator=(const service_process&) = delete;

    int wait_exit() {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    ~service_process() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            wait_exit();
        }
    }
};

}  // namespace review::testing
