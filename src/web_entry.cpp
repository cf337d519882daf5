// The program entry of the web page. The page hands the seed of its address over as "--seed N"
// (index.html?seed=N), so that a map can be shared as a link; a page opened without one picks one and
// writes it into its address first, so the seed is always given. Everything else is the program's own.
#include <cstdint>
#include <string>

#include "application.h"
#include "failure.h"
#include "failure_report.h"
#include "map_text.h"
#include "random_source.h"

namespace {

constexpr const char* SEED_OPTION = "--seed";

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
    if (argc == 3 && std::string(argv[1]) == SEED_OPTION) return namedSeed(argv[2]);
    throw q47::Failure("usage: q47 --seed N");
}

}  // namespace

int main(int argc, char* argv[])
{
    return q47::runReportingFailures([argc, argv] {
        q47::Mt19937Source random(mapSeed(argc, argv));
        return q47::main(random);
    });
}
