// The program entry: seeds the random source from the clock and runs the demo, reporting any failure.
#include <SDL/SDL_main.h>

#include <chrono>
#include <cstdint>

#include "application.h"
#include "failure_report.h"
#include "random_source.h"

namespace {

// From the clock, so that every run builds a new map.
std::uint32_t mapSeed()
{
    const auto ticks = static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    return static_cast<std::uint32_t>(ticks ^ (ticks >> 32));
}

}  // namespace

// On Windows SDL's own entry runs this under the C name that SDL_main.h gives it.
int main(int /*argc*/, char* /*argv*/[])
{
    return q47::runReportingFailures([] {
        q47::Mt19937Source random(mapSeed());
        return q47::main(random);
    });
}
