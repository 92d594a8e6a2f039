// The console report of a benchmark program, followed by benchmarks'
// throughputs as shares of others': the mean over the repetitions of each
// (the "mean" aggregate when only aggregates are reported), each printed as
// its `sentence` with the share in per cent ("... %.1f %% of ...").
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class ShareReporter : public benchmark::ConsoleReporter {
public:
    struct Share {
        std::string measured;
        std::string base;
        const char* sentence;
    };

    explicit ShareReporter(std::vector<Share> shares) : shares_(std::move(shares)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            bool single = run.run_type == Run::RT_Iteration;
            bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            auto found = run.counters.find("bytes_per_second");
            if (run.error_occurred || (!single && !mean) || found == run.counters.end()) continue;
            Throughput& throughput = throughput_[run.run_name.function_name];
            if (mean) {
                throughput.mean = found->second.value;
            } else {
                throughput.sum += found->second.value;
                ++throughput.runs;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const Share& share : shares_) {
            double measured = mean(share.measured), base = mean(share.base);
            if (measured <= 0 || base <= 0) continue;
            std::printf(share.sentence, 100.0 * measured / base);
            std::printf("\n");
        }
    }

private:
    struct Throughput {
        double mean = 0;  // the library's own aggregate
        double sum = 0;   // of the single runs
        int runs = 0;
    };

    double mean(const std::string& name) const {
        auto found = throughput_.find(name);
        if (found == throughput_.end()) return 0;
        const Throughput& throughput = found->second;
        if (throughput.mean > 0) return throughput.mean;
        return throughput.runs == 0 ? 0 : throughput.sum / throughput.runs;
    }

    std::vector<Share> shares_;
    std::map<std::string, Throughput> throughput_;
};

}  // namespace bench
