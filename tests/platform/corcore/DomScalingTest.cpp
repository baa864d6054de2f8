// Parsing grows linearly with the number of siblings: a small definition of very many empty
// elements once took minutes, each new child scanning all before it.
#include "platform/corcore/DOM.h"

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <limits>
#include <string>

namespace {

std::string DocumentOf(std::size_t siblings)
{
    std::string document = "<definition>";
    for (std::size_t index = 0; index < siblings; ++index)
        document += "<a/>";
    return document + "</definition>";
}

// The thread's processor time: other work on the machine does not count in it.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double ParseSeconds(const std::string &document, std::size_t siblings)
{
    DOM dom;
    const double start = ThreadSeconds();
    const bool parsed = dom.SetFromXMLBytes(document);
    const double elapsed = ThreadSeconds() - start;
    EXPECT_TRUE(parsed);
    EXPECT_EQ(dom.GetRoot().GetChildAt(0)->GetChildCount(), siblings);
    return elapsed;
}

// Four times the siblings take about four times as long; a scan per child made it 13 to 20.
TEST(DomScaling, ManySiblingsParseInLinearTime)
{
    constexpr std::size_t kSmall = 50000;
    constexpr std::size_t kLarge = 200000;
    const std::string small = DocumentOf(kSmall);
    const std::string large = DocumentOf(kLarge);
    // The best of three rounds, taken in turn, so that a slow moment does not favour either size.
    double smallSeconds = std::numeric_limits<double>::max();
    double largeSeconds = std::numeric_limits<double>::max();
    for (int round = 0; round < 3; ++round) {
        smallSeconds = std::min(smallSeconds, ParseSeconds(small, kSmall));
        largeSeconds = std::min(largeSeconds, ParseSeconds(large, kLarge));
    }
    EXPECT_LT(largeSeconds, 8 * smallSeconds)
        << "50,000 siblings: " << smallSeconds << " s, 200,000 siblings: " << largeSeconds << " s";
}

} // namespace
