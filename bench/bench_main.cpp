// Runs every benchmark, then prints each pair "<name>/ours" against "<name>/peer" as a ratio
// of mean real times (below 1: ours is faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Console reporter that also records each benchmark's per-iteration real time, so matching
// ours/peer pairs can be compared once every benchmark has finished.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            // Keyed by full name, so a later run with the same name (for example another
            // repetition) replaces the earlier time; values are in each benchmark's own unit, so a
            // pair's ratio only makes sense when both use the same Unit.
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }

    void printRatios() const {
        std::printf("\nratio ours/peer (real time)\n");
        for (const auto& [name, ours] : m_times) {
            // Example: "LoadSubtitleOfAMovie/ours" gives slash 20, peer
            // "LoadSubtitleOfAMovie/peer", and the label "LoadSubtitleOfAMovie".
            const auto slash = name.rfind("/ours");
            if (slash == std::string::npos)
                continue;
            std::string peer = name;
            peer.replace(slash, 5, "/peer");
            const auto it = m_times.find(peer);
            // A missing peer or a zero peer time is skipped rather than divided by.
            if (it == m_times.end() || it->second <= 0)
                continue;
            std::printf("  %-40s %.4g\n", name.substr(0, slash).c_str(), ours / it->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the run, because the times are collected only as results are reported.
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
