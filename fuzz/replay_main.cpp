// Driver for fuzz targets where libFuzzer is not available (gcc builds).
//
//   <target> [--dict FILE] [--random N] [--seed S] [--max-len BYTES] [FILE|FOLDER ...]
//
// Every file named (folders: every file in them, sorted) is run once. With --random N, N more
// inputs follow, generated deterministically from the seed: random bytes, runs and lines of
// dictionary tokens (libFuzzer's dictionary format) and mutations of the given files. The input
// being run when the target crashes is written to replay-crash.bin for a rerun.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

// Supplied by the fuzz target linked into this driver; every input, read or generated, goes
// through it once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Weak, so its address is null when the target does not define it; main tests that before calling
// it.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using Bytes = std::string;

// splitmix64: the same series on every platform for a given seed.
class Random {
public:
    // The seed becomes the state as it is; seed 0 still gives a usable series, since next adds the
    // increment before mixing.
    explicit Random(uint64_t seed) : m_state(seed) {}
    // Each call advances the state by a fixed step and mixes the new state, so two generators with
    // one seed yield the same values in the same order.
    uint64_t next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Reduces by modulo, e.g. below(5) gives 0..4; for n == 0 it returns 0 without calling next,
    // so the series does not advance.
    size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
    // True when a draw of 0..99 falls under p, e.g. percent(60) holds for 60 of the 100 values.
    bool percent(unsigned p) { return below(100) < p; }

private:
    uint64_t m_state;
};

// The input being run, for the crash handler.
const uint8_t* g_current = nullptr;
// With 0 the crash file is created empty.
size_t g_currentSize = 0;

// Installed by main for the fatal signals. It uses only open, write and close, which may be called
// from a signal handler, unlike stdio.
void onCrash(int signal) {
    const int fd = ::open("replay-crash.bin", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        // The empty branch only consumes write's result; a failed write still leaves the file and
        // the message.
        if (g_currentSize > 0 && ::write(fd, g_current, g_currentSize) < 0) {
        }
        ::close(fd);
    }
    static const char message[] = "replay: the failing input is in replay-crash.bin\n";
    if (::write(STDERR_FILENO, message, sizeof message - 1) < 0) {
    }
    // The default action must be back before the raise, or the raise would enter this handler
    // again; re-raising ends the process with the original signal.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void run(const Bytes& input) {
    // Gives an empty input a non-null pointer.
    static const uint8_t empty = 0;
    // The globals are set before the call so that a crash inside the target writes this input.
    g_current = input.empty() ? &empty : reinterpret_cast<const uint8_t*>(input.data());
    g_currentSize = input.size();
    LLVMFuzzerTestOneInput(g_current, g_currentSize);
}

// Reads the whole file as bytes; false only when it cannot be opened.
bool readFile(const std::filesystem::path& path, Bytes& out) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// libFuzzer dictionary: one token per line as "text" or name="text", with \\, \" and \xNN.
std::vector<Bytes> readDictionary(const char* path) {
    std::vector<Bytes> tokens;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "replay: cannot read dictionary %s\n", path);
        std::exit(2);
    }
    // Value of one hex digit, or -1 for any other character.
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    for (std::string line; std::getline(file, line);) {
        const size_t open = line.find('"');
        const size_t close = line.rfind('"');
        // The token lies between the first and last quote on the line, so a name before it is
        // skipped; a line with fewer than two quotes is ignored. Example: kw="a\x41" yields "aA".
        if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open)
            continue;
        Bytes token;
        for (size_t i = open + 1; i < close; ++i) {
            // A backslash right before the closing quote has no escape to read and is kept as it
            // is.
            if (line[i] == '\\' && i + 1 < close) {
                const char next = line[++i];
                // Without two hex digits after \x only the "x" is kept and the following
                // characters are read literally, e.g. "\xZ1" gives "xZ1".
                if (next == 'x' && i + 2 < close && hex(line[i + 1]) >= 0 &&
                    hex(line[i + 2]) >= 0) {
                    token += static_cast<char>(hex(line[i + 1]) * 16 + hex(line[i + 2]));
                    i += 2;
                } else {
                    token += next;
                }
            } else {
                token += line[i];
            }
        }
        // "" gives an empty token, which is kept too.
        tokens.push_back(token);
    }
    return tokens;
}

std::vector<Bytes> readInputs(const std::vector<std::string>& paths) {
    std::vector<Bytes> inputs;
    for (const std::string& name : paths) {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        // Folders are walked recursively and their files sorted, so runs happen in the same order
        // each time; anything else is taken as a file name, and a name that cannot be read exits
        // with 2.
        if (std::filesystem::is_directory(name, error)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(name, error)) {
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            }
            std::sort(files.begin(), files.end());
        } else {
            files.emplace_back(name);
        }
        for (const auto& file : files) {
            Bytes bytes;
            if (!readFile(file, bytes)) {
                std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
                std::exit(2);
            }
            inputs.push_back(std::move(bytes));
        }
    }
    return inputs;
}

class Generator {
public:
    // m_seeds refers to the caller's vector, which must outlive the generator; main passes its
    // inputs, alive until it returns. A maximum of 0 is raised to 1.
    Generator(uint64_t seed, std::vector<Bytes> dictionary, const std::vector<Bytes>& seeds,
              size_t maxLength)
        : m_random(seed), m_dictionary(std::move(dictionary)), m_seeds(seeds),
          m_maxLength(std::max<size_t>(maxLength, 1)) {}

    Bytes next() {
        Bytes input;
        // Five cases: random bytes, a token run, lines, and mutated seeds for both 3 and 4.
        switch (m_random.below(5)) {
        case 0:
            // Length 0..min(max, 256), e.g. 0..256 at the default of 4096.
            input = randomBytes(m_random.below(std::min<size_t>(m_maxLength, 256) + 1));
            break;
        case 1:
            input = tokenRun();
            break;
        case 2:
            input = lines();
            break;
        default:
            input = m_seeds.empty() ? tokenRun() : m_seeds[m_random.below(m_seeds.size())];
            for (size_t n = 1 + m_random.below(8); n > 0; --n)
                mutate(input);
        }
        // Pieces may overshoot the maximum, so every input is cut back here.
        if (input.size() > m_maxLength)
            input.resize(m_maxLength);
        return input;
    }

private:
    Bytes randomBytes(size_t length) {
        Bytes bytes(length, '\0');
        for (char& c : bytes)
            c = static_cast<char>(m_random.next());
        return bytes;
    }

    // A token from the dictionary, or a short word of printable text, or one byte.
    Bytes piece() {
        // With a dictionary 60% of pieces are tokens; of the rest 70% are words of 1..8 characters
        // from ' ' to '~', and the remainder one random byte.
        if (!m_dictionary.empty() && m_random.percent(60))
            return m_dictionary[m_random.below(m_dictionary.size())];
        if (m_random.percent(70)) {
            Bytes word(1 + m_random.below(8), 'a');
            for (char& c : word)
                c = static_cast<char>(' ' + m_random.below(95));
            return word;
        }
        return randomBytes(1);
    }

    Bytes tokenRun() {
        Bytes text;
        // Up to 63 pieces, stopping once the maximum is reached.
        for (size_t n = m_random.below(64); n > 0 && text.size() < m_maxLength; --n)
            text += piece();
        return text;
    }

    // Text of short lines (most parsers here read line-oriented text) with mixed line ends.
    Bytes lines() {
        // The empty end joins a line to the next.
        static const char* const ends[] = {"\n", "\r\n", "\r", ""};
        Bytes text;
        for (size_t n = 1 + m_random.below(24); n > 0 && text.size() < m_maxLength; --n) {
            for (size_t k = 1 + m_random.below(5); k > 0; --k)
                text += piece();
            // 80% "\n", otherwise "\r\n", "\r" or "" with equal chance.
            text += ends[m_random.percent(80) ? 0 : 1 + m_random.below(3)];
        }
        return text;
    }

    void mutate(Bytes& data) {
        // at can equal the size, so inserts may append.
        const size_t at = m_random.below(data.size() + 1);
        switch (m_random.below(7)) {
        case 0: // flip a bit
            if (!data.empty())
                data[m_random.below(data.size())] ^= static_cast<char>(1u << m_random.below(8));
            break;
        case 1: // overwrite a byte
            if (!data.empty())
                data[m_random.below(data.size())] = static_cast<char>(m_random.next());
            break;
        case 2:
            data.insert(at, piece());
            break;
        case 3: // erase a run
            // erase clamps the count to what follows at; at the end it removes nothing.
            data.erase(at, 1 + m_random.below(16));
            break;
        case 4: // repeat a run
            if (!data.empty()) {
                const size_t from = m_random.below(data.size());
                // substr clamps the run to the end of the data.
                data.insert(at, data.substr(from, 1 + m_random.below(32)));
            }
            break;
        case 5: // splice in part of another seed
            if (!m_seeds.empty()) {
                const Bytes& other = m_seeds[m_random.below(m_seeds.size())];
                // from may equal the seed's size, giving an empty splice.
                const size_t from = m_random.below(other.size() + 1);
                data.insert(at, other.substr(from, m_random.below(64)));
            }
            break;
        default:
            // Cuts the data at `at`; at the end nothing changes.
            data.resize(at);
            break;
        }
    }

    Random m_random;
    std::vector<Bytes> m_dictionary;
    const std::vector<Bytes>& m_seeds;
    size_t m_maxLength;
};

// Exits with 2, as unreadable inputs do.
[[noreturn]] void usage(const char* program) {
    std::fprintf(
        stderr,
        "usage: %s [--dict FILE] [--random N] [--seed S] [--max-len BYTES] [FILE|FOLDER ...]\n",
        program);
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    // The target may change argc and argv before they are parsed.
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);

    unsigned long long runs = 0, seed = 1, maxLength = 4096;
    const char* dictionaryPath = nullptr;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the following argument as the option's value; a missing one ends in usage.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                usage(argv[0]);
            return argv[++i];
        };
        // strtoull gives 0 for text that is no number, so "--random x" generates nothing.
        if (arg == "--random")
            runs = std::strtoull(value(), nullptr, 10);
        else if (arg == "--seed")
            seed = std::strtoull(value(), nullptr, 10);
        else if (arg == "--max-len")
            maxLength = std::strtoull(value(), nullptr, 10);
        else if (arg == "--dict")
            dictionaryPath = value();
        else if (arg.size() > 1 && arg[0] == '-')
            usage(argv[0]);
        else
            paths.push_back(arg);
    }

    // Installed after parsing and before the first run.
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, onCrash);

    // Every file is read before any run, so a read error exits without running the target.
    const std::vector<Bytes> inputs = readInputs(paths);
    for (const Bytes& input : inputs)
        run(input);

    if (runs > 0) {
        // The given files serve as the seeds that mutation and splicing draw on.
        Generator generator(seed,
                            dictionaryPath ? readDictionary(dictionaryPath) : std::vector<Bytes>{},
                            inputs, maxLength);
        for (unsigned long long i = 0; i < runs; ++i)
            run(generator.next());
    }
    // Reached only when no input crashed the target.
    std::printf("replay: %zu file(s) and %llu generated input(s) passed (seed %llu)\n",
                inputs.size(), runs, seed);
    return 0;
}
