// Runs the benchmarks, then prints for every pair "<name>/ours" and "<name>/openssl" (or
// "<name>/gzip") the ratio of our throughput to the peer's. With repetitions the ratio uses
// the mean.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <iomanip>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// main runs the registered benchmarks through a console reporter that also stores their throughput
// by benchmark name. ReportRuns fills that table while the benchmarks run, and PrintRatios reads
// it afterwards, so the ratios must be printed after RunSpecifiedBenchmarks returns. Names are
// paired by suffix alone.
constexpr std::string_view kOursSuffix = "/ours";
// The peers we compare with: the name suffix and the name printed.
constexpr std::pair<std::string_view, std::string_view> kPeers[] = {{"/openssl", "OpenSSL"},
                                                                    {"/gzip", "gzip"}};

// Console output as usual, and the bytes per second of each benchmark kept aside.
class CThroughputReporter : public benchmark::ConsoleReporter {
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto rate = run.counters.find("bytes_per_second");
            // A run that failed, or that never set its processed bytes, adds nothing here.
            if (run.error_occurred || rate == run.counters.end()) {
                continue;
            }
            // function_name leaves out arguments and repetition counts, so repetitions and their
            // aggregates share one entry.
            Throughput& entry = m_throughput[run.run_name.function_name];
            // Other aggregates, such as the median or the standard deviation, must not enter the
            // sum.
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "mean") {
                    entry.mean = rate->second.value;
                }
            } else {
                entry.sum += rate->second.value;
                ++entry.count;
            }
        }
    }

    void PrintRatios() const {
        for (const auto& [name, ours] : m_throughput) {
            if (!name.ends_with(kOursSuffix)) {
                continue;
            }
            // "MD5/ours" gives "MD5", which is then looked up as "MD5/openssl" and "MD5/gzip". A
            // peer that is absent or has no positive rate is skipped, which also avoids dividing
            // by zero.
            std::string algorithm = name.substr(0, name.size() - kOursSuffix.size());
            for (const auto& [suffix, peer] : kPeers) {
                auto theirs = m_throughput.find(algorithm + std::string(suffix));
                if (theirs == m_throughput.end() || theirs->second.Value() <= 0) {
                    continue;
                }
                std::ostream& out = GetOutputStream();
                out << std::left << std::setw(10) << algorithm << " ours/" << peer
                    << " throughput: " << std::fixed << std::setprecision(2)
                    << ours.Value() / theirs->second.Value() << '\n';
            }
        }
    }

private:
    struct Throughput {
        double mean = 0;
        double sum = 0;
        int count = 0;

        // Without a reported mean, runs of 200 and 400 give 600 / 2 = 300; with no runs the result
        // is 0.
        double Value() const { return mean > 0 ? mean : count > 0 ? sum / count : 0; }
    };

    std::map<std::string, Throughput> m_throughput;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so whatever remains is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Colour codes are written only to a terminal, not into redirected output.
    CThroughputReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                       : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
