// The program entry's failure report, in a child process: the exact line on standard error and the status.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "failure.h"
#include "failure_report.h"

namespace {

struct ReportCase {
    std::string name;
    std::function<int()> body;
    // A regular expression anchored at both ends, so anything more on standard error, even a
    // second line, fails the case.
    std::string stderrPattern;  // the whole of standard error
};

TEST(FailureReport, AnythingThatEscapesEndsTheProcessWithOneErrorLineAndStatusOne)
{
    const std::vector<ReportCase> cases{
        {"the program's own failure", []() -> int { throw q47::Failure("failed tile"); }, "^Error: failed tile\n$"},
        {"a standard exception", []() -> int { throw std::runtime_error("disk on fire"); }, "^Error: disk on fire\n$"},
        {"exhausted memory", []() -> int { throw std::bad_alloc(); }, "^Error: std::bad_alloc\n$"},
        {"something that is no exception class", []() -> int { throw 42; }, "^Error: unknown failure\n$"},
    };
    // The "threadsafe" style starts the child by running the test binary afresh and going straight
    // to this test, instead of forking the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each body throws; the child must print its one line and exit with status 1.
        EXPECT_EXIT(q47::runReportingFailures(c.body), testing::ExitedWithCode(1), c.stderrPattern);
    }
}

TEST(FailureReport, ANormalEndGivesTheBodysStatus)
{
    // Without an exception the call returns in this process with the body's own status.
    EXPECT_EQ(q47::runReportingFailures([] { return 0; }), 0);
    EXPECT_EQ(q47::runReportingFailures([] { return 7; }), 7);
}

}  // namespace
