// ratio_reporter.h: the runner of the benchmark programs that print a table
// of ratios after their runs.
//
//   zub::RatioReporter reporter;
//   if (!zub::RunBenchmarks(argc, argv, reporter))
//       return 1;
//   const double t = reporter.TimeOf("BM_OursSolve/70");
//
// Results print as usual; the reporter only keeps each run's time too.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace zub {

// Prints as usual and keeps each run's time per iteration by name.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }

    // In the benchmark's own time unit; NaN for a run filtered out.
    double TimeOf(const std::string& name) const
    {
        const auto it = times.find(name);
        return it == times.end() ? NAN : it->second;
    }

    std::map<std::string, double> times;
};

// Runs the benchmarks the command line picks; false on an argument it does
// not know.
inline bool RunBenchmarks(int argc, char** argv, RatioReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

} // namespace zub
