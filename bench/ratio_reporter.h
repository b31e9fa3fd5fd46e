// ratio_reporter.h: the runner of the benchmark programs that print a table
// of ratios after their runs.
//
//   zub::RatioReporter reporter;
//   if (!zub::RunBenchmarks(argc, argv, reporter))
//       return 1;
//   const double t = reporter.TimeOf("BM_OursSolve/70");
//   const double r = reporter.MedianRatio("BM_EigenSolve/70", "BM_OursSolve/70");
//
//   std::printf("%s", zub::Compared(r).c_str());  // "1.40x faster"
//
// Results print as usual (with repetitions, only each benchmark's median),
// in plain text and in the order the benchmarks were registered, once all
// have run; the reporter also keeps every repetition's time.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zub {

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : 0.5 * (values[mid - 1] + values[mid]);
}

// How ours compares with a peer, from the peer's time over ours: "1.40x
// faster" or "2.10x slower" (ours is that much faster or slower).
inline std::string Compared(double peerOverOurs)
{
    if (!(peerOverOurs > 0.0) || !std::isfinite(peerOverOurs))
        return "-";
    char text[32];
    if (peerOverOurs >= 1.0)
        std::snprintf(text, sizeof text, "%.2fx faster", peerOverOurs);
    else
        std::snprintf(text, sizeof text, "%.2fx slower", 1.0 / peerOverOurs);
    return text;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // No colour codes: the output goes to logs and pipes as often as to a
    // terminal.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> shown;
        for (const Run& r : runs) {
            if (!r.error_occurred && r.run_type == Run::RT_Iteration) {
                std::vector<double>& list = repetitions[r.benchmark_name()];
                const size_t index = r.repetition_index < 0 ? list.size() : size_t(r.repetition_index);
                if (list.size() <= index)
                    list.resize(index + 1, NAN);
                list[index] = cpuTime ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
            }
            // Repeated runs are summed up by their median, which follows them.
            const bool repeated = r.run_type == Run::RT_Iteration && r.repetitions > 1;
            if (r.error_occurred || (!repeated && r.run_type == Run::RT_Iteration) ||
                (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median"))
                shown.push_back(r);
        }
        held.insert(held.end(), shown.begin(), shown.end());
    }

    // Interleaved repetitions finish in random order: the rows wait for the
    // end and print in the order of registration.
    void Finalize() override
    {
        std::stable_sort(held.begin(), held.end(), [](const Run& a, const Run& b) {
            return a.family_index != b.family_index ? a.family_index < b.family_index
                                                    : a.per_family_instance_index < b.per_family_instance_index;
        });
        if (!held.empty())
            ConsoleReporter::ReportRuns(held);
        held.clear();
        ConsoleReporter::Finalize();
    }

    // Every repetition's time per iteration, in the benchmark's own time
    // unit, by repetition; empty for a run filtered out.
    std::vector<double> Repetitions(const std::string& name) const
    {
        const auto it = repetitions.find(name);
        return it == repetitions.end() ? std::vector<double>{} : it->second;
    }

    // The median time per iteration; NaN for a run filtered out.
    double TimeOf(const std::string& name) const { return Median(Repetitions(name)); }

    // The median over repetitions of peer's time over ours, repetition k of
    // one paired with repetition k of the other.
    double MedianRatio(const std::string& peer, const std::string& ours) const
    {
        const std::vector<double> p = Repetitions(peer), o = Repetitions(ours);
        std::vector<double> ratios;
        for (size_t k = 0; k < std::min(p.size(), o.size()); ++k)
            ratios.push_back(p[k] / o[k]);
        return Median(ratios);
    }

    std::map<std::string, std::vector<double>> repetitions;
    // Keep CPU times instead of wall times: for one thread's work, a moment
    // the thread did not run is no cost of it.
    bool cpuTime = false;

private:
    std::vector<Run> held;
};

// Runs the benchmarks the command line picks; false on an argument it does
// not know. `defaults` are flags that the command line may override.
inline bool RunBenchmarks(int argc, char** argv, RatioReporter& reporter, std::vector<std::string> defaults = {})
{
    std::vector<char*> args = {argv[0]};
    for (std::string& flag : defaults)
        args.push_back(flag.data());
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

} // namespace zub
