// The entry of the long-run test programs: the demo's own start-up, loop and failure report, with a loop
// that ends by itself after Q47_PASSES passes and does not wait between them. Where Q47_HEAP_REPORT names a
// file, the run appends to it the bytes it holds on the heap after pass 1,000, after each whole ring of the
// map and after its last pass, one "PASS BYTES" line each, for the test to see growth that the resident
// size hides: memory freed at start-up is reused before the heap takes new pages.
#include "application.h"
#include "failure_report.h"
#include "random_source.h"

#include <cstddef>
#include <cstdlib>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count, which its runtime exports; GCC installs no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();  // NOLINT(bugprone-reserved-identifier)
#else
#include <malloc.h>
#endif

namespace {

constexpr long PASSES = Q47_PASSES;
constexpr long FIRST_REPORTED_PASS = 1'000;
constexpr long RING_PASSES = 16'384;  // 1024 map rows, one every 16 frames
constexpr std::uint32_t SEED = 47;    // one map, so a run can be repeated

// The bytes handed out by the allocator and not freed: glibc's count, or the sanitizer's, whose
// allocator takes the place of glibc's.
std::size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
#endif
}

bool isReportedPass(long pass) { return pass == FIRST_REPORTED_PASS || pass % RING_PASSES == 0 || pass == PASSES; }

void reportHeap(const char* file, long pass)
{
    std::ofstream(file, std::ios::app) << pass << ' ' << heapInUse() << '\n';
}

}  // namespace

int main()
{
    return q47::runReportingFailures([] {
        q47::Mt19937Source random(SEED);
        const char* heapReport = std::getenv("Q47_HEAP_REPORT");
        long passes = 0;
        q47::Pacing pacing;
        pacing.endPass = [&passes, heapReport] {
            ++passes;
            if (heapReport != nullptr && isReportedPass(passes)) {
                reportHeap(heapReport, passes);
            }
            return passes >= PASSES;
        };
        return q47::main(random, pacing);
    });
}
