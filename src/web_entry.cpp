// The program entry of the web page. The page hands the seed of its address over as "--seed N"
// (index.html?seed=N), so that a map can be shared as a link; a page opened without one picks one and
// writes it into its address first. Run without a seed, the entry takes one from the clock. Everything
// else is the program's own.
#include <chrono>
#include <cstdint>
#include <string>

#include "application.h"
#include "failure.h"
#include "failure_report.h"
#include "map_text.h"
#include "random_source.h"

namespace {

constexpr const char* SEED_OPTION = "--seed";

// The page's clock counts from the page's own start, which is much the same at every load; the wall
// clock is mixed in so that two loads do not meet on one seed.
std::uint32_t clockSeed()
{
    const auto wall = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    const auto ticks = static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    const std::uint64_t mixed = wall ^ (ticks * 0x9E3779B97F4A7C15ULL);
    return static_cast<std::uint32_t>(mixed ^ (mixed >> 32));
}

// The seed the page names, read as q47-map reads its --seed, so that both show one map.
std::uint32_t namedSeed(const std::string& text)
{
    try {
        return q47::parseUnsigned32(text);
    } catch (const q47::TextFormatError& error) {
        throw q47::Failure(std::string("seed: ") + error.what());
    }
}

std::uint32_t mapSeed(int argc, char* argv[])
{
    if (argc == 1) return clockSeed();
    if (argc == 3 && std::string(argv[1]) == SEED_OPTION) return namedSeed(argv[2]);
    throw q47::Failure("usage: q47 [--seed N]");
}

}  // namespace

int main(int argc, char* argv[])
{
    return q47::runReportingFailures([argc, argv] {
        q47::Mt19937Source random(mapSeed(argc, argv));
        return q47::main(random);
    });
}
