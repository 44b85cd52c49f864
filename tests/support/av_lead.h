// Reads the picture's lead over its heard sound from what tests/av/av_run.sh prints
// ("lead median +1.2 ms spread 3.4 ms (5th -0.5, 95th +2.9)"), for the tests that play
// the demo through a sound server and check its timing.
#pragma once
#include <cstdio>
#include <string>

struct av_lead {
    double median;     // ms; positive when the picture comes before its sound
    double spread;     // ms, 5th to 95th percentile
    double latest;     // ms, the 5th percentile: the pictures that came last
    double earliest;   // ms, the 95th percentile: the pictures that came first
};

// False when the output holds no such line.
inline bool read_av_lead(const std::string& out, av_lead& lead)
{
    const auto at = out.find("lead median ");
    return at != std::string::npos &&
           std::sscanf(out.c_str() + at, "lead median %lf ms spread %lf ms (5th %lf, 95th %lf)", &lead.median,
                       &lead.spread, &lead.latest, &lead.earliest) == 4;
}
