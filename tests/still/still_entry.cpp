// The entry of the still test program: the demo's own start-up, loop and failure report, on the map of
// a fixed seed, composing the same frame on every pass until the window is closed.
#include "application.h"
#include "failure_report.h"
#include "random_source.h"

namespace {

constexpr std::uint32_t SEED = Q47_SEED;
constexpr std::int32_t FRAME = Q47_FRAME;

}  // namespace

int main()
{
    return q47::runReportingFailures([] {
        q47::Mt19937Source random(SEED);
        q47::Pacing pacing;
        pacing.firstFrame = FRAME;
        pacing.frameAfter = [](std::int32_t frame) { return frame; };
        return q47::main(random, pacing);
    });
}
