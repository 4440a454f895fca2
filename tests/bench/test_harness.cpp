// The benchmarks' harness: ratios taken pair by pair, when a case has
// enough pairs, and peer scripts served one run at a time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bench/peer.h"

namespace {

// The probe script, named from bench/peers where the harness looks.
const char kProbe[] = "../../tests/bench/probe_peer.py";

TEST(BenchPairs, RatiosAreTakenPairByPair)
{
    KvxPairs p;
    const double pairs[5][2] = {{1, 2}, {3, 3}, {2, 1}, {4, 1}, {1, 1}};
    for (const auto &q : pairs) p.add(q[0], q[1]);
    // Ratios 0.5, 1, 2, 4, 1: the median ratio is not the ratio of the
    // medians (2 over 1).
    EXPECT_DOUBLE_EQ(p.ratio_quantile(0.5), 1.0);
    EXPECT_DOUBLE_EQ(p.ratio_quantile(0.25), 1.0);
    EXPECT_DOUBLE_EQ(p.ratio_quantile(0.75), 2.0);
    EXPECT_DOUBLE_EQ(p.ratio_quantile(0.0), 0.5);
    EXPECT_DOUBLE_EQ(p.ratio_quantile(1.0), 4.0);
    EXPECT_DOUBLE_EQ(p.ours_median(), 2.0);
    EXPECT_DOUBLE_EQ(p.peer_median(), 1.0);
    // Between order statistics the quantile is linear.
    EXPECT_DOUBLE_EQ(p.ratio_quantile(0.125), 0.75);
}

TEST(BenchPairs, SettleOnANarrowSpreadTheBudgetOrTheMostPairs)
{
    KvxPairs steady;
    while (steady.size() + 1 < KvxPairs::kMinPairs) steady.add(1, 2);
    EXPECT_FALSE(steady.settled(1e9)) << "fewer pairs than the fewest";
    steady.add(1, 2);
    EXPECT_TRUE(steady.settled(0));

    KvxPairs wide;
    for (size_t i = 0; i < KvxPairs::kMinPairs; i++) wide.add(1.0 + static_cast<double>(i), 1);
    EXPECT_FALSE(wide.settled(0));
    EXPECT_TRUE(wide.settled(KvxPairs::kBudgetSeconds));
    while (wide.size() < KvxPairs::kMaxPairs) wide.add(1.0 + static_cast<double>(wide.size()), 1);
    EXPECT_TRUE(wide.settled(0));
}

TEST(BenchPythonPeer, ServesOneRunAtATimeThenEnds)
{
    KvxPythonPeer peer(kProbe, {"serve"});
    ASSERT_TRUE(peer.ready()) << peer.error();
    for (int i = 0; i < 3; i++) EXPECT_GE(peer.run(), 0.0);
    EXPECT_TRUE(peer.finish());
    // The untimed run and the three asked for; the answers are not output.
    EXPECT_NE(peer.output().find("loaded\n"), std::string::npos) << peer.output();
    EXPECT_NE(peer.output().find("runs 4\n"), std::string::npos) << peer.output();
    EXPECT_EQ(peer.output().find("kvx-peer"), std::string::npos) << peer.output();
}

TEST(BenchPythonPeer, AScriptThatFailsGivesItsMessage)
{
    KvxPythonPeer before(kProbe, {"fail"});
    EXPECT_FALSE(before.ready());
    EXPECT_LT(before.run(), 0.0);
    EXPECT_FALSE(before.finish());
    EXPECT_NE(before.error().find("no input here"), std::string::npos) << before.error();

    KvxPythonPeer during(kProbe, {"fail-run"});
    ASSERT_TRUE(during.ready()) << during.error();
    EXPECT_GE(during.run(), 0.0);
    EXPECT_LT(during.run(), 0.0);
    EXPECT_LT(during.run(), 0.0);
    EXPECT_FALSE(during.finish());
    EXPECT_NE(during.error().find("the third run broke"), std::string::npos) << during.error();
}

TEST(BenchPythonPeer, RunOnceTheScriptTimesItself)
{
    // A served peer's setting does not reach a script run once.
    setenv("KVX_PEER_SERVE", "1", 1);
    std::string error;
    const double seconds = kvx_python_peer(kProbe, {"once"}, &error);
    unsetenv("KVX_PEER_SERVE");
    EXPECT_GT(seconds, 0.0) << error;
}

}  // namespace
