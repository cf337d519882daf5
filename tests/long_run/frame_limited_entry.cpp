// The entry of the long-run test programs: the demo's own start-up, loop and failure report, with a loop
// that ends by itself after Q47_PASSES passes and does not wait between them.
#include "application.h"
#include "failure_report.h"
#include "random_source.h"

namespace {

constexpr long PASSES = Q47_PASSES;
constexpr std::uint32_t SEED = 47;  // one map, so a run can be repeated

}  // namespace

int main()
{
    return q47::runReportingFailures([] {
        q47::Mt19937Source random(SEED);
        long passes = 0;
        q47::Pacing pacing;
        pacing.endPass = [&passes] { return ++passes >= PASSES; };
        return q47::main(random, pacing);
    });
}
