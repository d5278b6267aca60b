#pragma once
// Running the platform's and the system's command-line tools (gst-launch-1.0, ffprobe, ffmpeg)
// from the filter modules' tests.
#include <cstdio>
#include <string>

namespace filters::test {

struct Command {
    int code = -1; // as pclose gives it: 0 when the command succeeded
    std::string output;
};

// Runs `command` through the shell; what it wrote to standard output, and to standard error
// too when `withErrors` (else that is dropped).
inline Command run(const std::string& command, bool withErrors = false) {
    Command r;
    const std::string full = command + (withErrors ? " 2>&1" : " 2>/dev/null");
    if (FILE* pipe = popen(full.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            r.output.append(buffer, n);
        r.code = pclose(pipe);
    }
    return r;
}

} // namespace filters::test
