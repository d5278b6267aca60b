#pragma once
// ffmpeg and ffprobe on the engine's output, and the signal figures the tests judge it by.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <vector>

namespace brandol::test {

// A private folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brandol-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct ToolRun {
    int status = -1;
    std::string out; // bytes written to stdout
    std::string err; // to stderr
};

// Runs a shell command line; `errFile` takes its stderr.
inline ToolRun runTool(const std::string& command, const std::string& errFile) {
    ToolRun run;
    FILE* pipe = popen((command + " 2>" + quoted(errFile)).c_str(), "r");
    if (!pipe)
        return run;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, n);
    run.status = pclose(pipe);
    std::ifstream err(errFile, std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return run;
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// "key=value" lines of ffprobe about the first audio stream.
inline std::map<std::string, std::string> probe(const std::string& path,
                                                const std::string& errFile) {
    const ToolRun run = runTool("ffprobe -v error -select_streams a:0 -show_entries "
                                "stream=codec_name,sample_rate,channels,bit_rate "
                                "-of default=noprint_wrappers=1 " +
                                    quoted(path),
                                errFile);
    std::map<std::string, std::string> fields;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line))
        if (const size_t eq = line.find('='); eq != std::string::npos)
            fields[line.substr(0, eq)] = line.substr(eq + 1);
    return fields;
}

// The file decoded by ffmpeg to interleaved 16-bit values; `err` gets what ffmpeg said.
inline std::vector<int16_t> decode(const std::string& path, const std::string& errFile,
                                   std::string* err) {
    const ToolRun run = runTool(
        "ffmpeg -nostdin -v error -i " + quoted(path) + " -f s16le -c:a pcm_s16le -", errFile);
    if (err)
        *err = run.err;
    std::vector<int16_t> pcm(run.out.size() / 2);
    if (!pcm.empty())
        std::memcpy(pcm.data(), run.out.data(), pcm.size() * 2);
    return pcm;
}

// `bytes` written to a file in `dir` and decoded by ffmpeg; `err` gets what ffmpeg said.
inline std::vector<int16_t> decodeBytes(const TempDir& dir, const std::vector<uint8_t>& bytes,
                                        std::string* err) {
    const std::string file = dir.file("stream.mpa");
    writeFile(file, bytes);
    return decode(file, dir.file("decode.err"), err);
}

// Interleaved values of a sine per channel: `amplitudes` gives the channel count.
inline std::vector<int16_t> sine(double frequency, int rate, double seconds,
                                 const std::vector<double>& amplitudes) {
    const size_t channels = amplitudes.size(), samples = size_t(seconds * rate);
    std::vector<int16_t> pcm(samples * channels);
    for (size_t i = 0; i < samples; ++i)
        for (size_t c = 0; c < channels; ++c)
            pcm[i * channels + c] = int16_t(
                std::lround(32767.0 * amplitudes[c] * std::sin(2 * M_PI * frequency * i / rate)));
    return pcm;
}

// Stereo that behaves like music to an encoder: a chord of three notes with six harmonics each
// and a slow swell, over pink noise; about -12 dB below full scale at the loudest.
inline std::vector<int16_t> musicLike(int rate, double seconds) {
    const size_t n = size_t(seconds * rate);
    std::vector<int16_t> pcm(n * 2);
    std::mt19937 random(3);
    std::normal_distribution<double> white(0, 1);
    double state[2][3] = {};
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double swell = 0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t);
        for (int c = 0; c < 2; ++c) {
            double tone = 0;
            for (double f : {220.0, 277.2, 329.6})
                for (int h = 1; h <= 6; ++h)
                    tone += std::sin(2 * M_PI * f * h * t * (1 + 0.001 * c)) / (h * h);
            // Pink noise: white noise through three one-pole filters.
            const double w = white(random);
            double* b = state[c];
            b[0] = 0.99765 * b[0] + w * 0.0990460;
            b[1] = 0.96300 * b[1] + w * 0.2965164;
            b[2] = 0.57000 * b[2] + w * 1.0526913;
            const double pink = (b[0] + b[1] + b[2] + w * 0.1848) * 0.05;
            pcm[i * 2 + size_t(c)] =
                int16_t(std::clamp(3000 * swell * tone + 3000 * pink, -32768.0, 32767.0));
        }
    }
    return pcm;
}

inline std::vector<double> channel(const std::vector<int16_t>& pcm, int channels, int which) {
    std::vector<double> out(pcm.size() / size_t(channels));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = pcm[i * size_t(channels) + size_t(which)];
    return out;
}

inline double energy(const std::vector<double>& x) {
    double e = 0;
    for (double v : x)
        e += v * v;
    return e;
}

// Signal-to-noise ratio in dB of `decoded` against `original`, after shifting `decoded` by the
// lag (0 to maxLag samples: the codec's delay) at which the two correlate best. Judged on the
// middle of the original, away from both ends.
inline double snrDb(const std::vector<double>& original, const std::vector<double>& decoded,
                    int maxLag) {
    const size_t margin = original.size() / 8;
    if (original.size() < 4 * margin || decoded.size() < original.size() - margin)
        return -100;
    const size_t first = margin, last = original.size() - margin;
    int best = 0;
    double bestCorrelation = -1e300;
    for (int lag = 0; lag <= maxLag; ++lag) {
        if (last + size_t(lag) > decoded.size())
            break;
        double c = 0;
        for (size_t i = first; i < last; ++i)
            c += original[i] * decoded[i + size_t(lag)];
        if (c > bestCorrelation) {
            bestCorrelation = c;
            best = lag;
        }
    }
    double signal = 0, noise = 0;
    for (size_t i = first; i < last; ++i) {
        const double d = original[i] - decoded[i + size_t(best)];
        signal += original[i] * original[i];
        noise += d * d;
    }
    return noise == 0 ? 200 : 10 * std::log10(signal / noise);
}

} // namespace brandol::test
