// One run at a time per process, also across threads: a second start while a run is active is
// refused at once, and the run in progress is unharmed.
#include <atomic>
#include <thread>

#include "driver_support.h"

namespace {

// A client of its own for each thread: the callbacks touch nothing that the other one uses.
struct ThreadClient {
    std::string input;
    std::atomic<int> calls{0};
};

ThreadClient g_clients[2];

template <int N>
long threadCallback(int kind, long) {
    ThreadClient &c = g_clients[N];
    c.calls++;
    if (kind == JXEN_CB_OPTIONS) {
        jx_encorder_opt_I("i", c.input.c_str());
        jx_encorder_opt_I("t", "0.3");
    }
    return 0;
}

const jxen_callback_t kCallbacks[2] = {threadCallback<0>, threadCallback<1>};

TEST(DriverThreads, AStartFromAnotherThreadDuringARunIsRefusedAndTheRunGoesOn) {
    jxtest::TempDir dir;
    const std::string first = dir.file("first.wav"), second = dir.file("second.wav");
    g_clients[1].input = jxtest::media("mono22050.wav");
    g_clients[1].calls = 0;
    int refused = 0;
    drv::Client client;
    std::string input = jxtest::media("mono22050.wav");
    client.early = {{"i", input.c_str()}};
    client.onCall = [&](int kind, long) {
        // The other thread starts while this run is between its options and its output.
        if (kind != JXEN_CB_OPTIONS) return;
        std::thread other([&] { refused = jx_encodrder_start(kCallbacks[1], second.c_str()); });
        other.join();
    };
    drv::Outcome r = drv::runDriver(client, first);
    EXPECT_EQ(refused, -1);
    EXPECT_EQ(g_clients[1].calls, 0) << "the refused start called its client";
    EXPECT_FALSE(jxtest::fileExists(second));
    ASSERT_EQ(r.result, 0) << r.err;
    EXPECT_EQ(r.count(JXEN_CB_DONE), 1);
    jxtest::Probe p = jxtest::ffprobe(first);
    ASSERT_TRUE(p.ok);
    EXPECT_NEAR(p.duration, 10.0, 0.05);
}

TEST(DriverThreads, TwoStartsAtOnceGiveOneRunAtATime) {
    jx_encorder_init();
    jxtest::TempDir dir;
    for (ThreadClient &c : g_clients) c.input = jxtest::media("mono22050.wav");
    const int rounds = 60;
    for (int round = 0; round < rounds; ++round) {
        const std::string outs[2] = {dir.file("a" + std::to_string(round) + ".wav"),
                                     dir.file("b" + std::to_string(round) + ".wav")};
        int results[2] = {1, 1};
        // Both threads spin until both are there, so that the two starts meet.
        std::atomic<int> arrived{0};
        std::thread threads[2];
        for (int t = 0; t < 2; ++t)
            threads[t] = std::thread([&, t] {
                arrived++;
                while (arrived.load() < 2) {
                }
                results[t] = jx_encodrder_start(kCallbacks[t], outs[t].c_str());
            });
        for (std::thread &t : threads) t.join();
        for (int t = 0; t < 2; ++t) {
            SCOPED_TRACE("round " + std::to_string(round) + ", thread " + std::to_string(t));
            ASSERT_TRUE(results[t] == 0 || results[t] == -1) << results[t];
            if (results[t] == 0) {
                // About 0.3 s of 16-bit mono at 22,050 Hz, and a header.
                const std::string data = jxtest::readFile(outs[t]);
                EXPECT_EQ(data.rfind("RIFF", 0), 0u);
                EXPECT_NEAR(static_cast<double>(data.size()), 13230.0, 4096.0);
                // ffprobe for the last round only: it costs more than the run.
                if (round == rounds - 1) {
                    jxtest::Probe p = jxtest::ffprobe(outs[t]);
                    ASSERT_TRUE(p.ok);
                    EXPECT_NEAR(p.duration, 0.3, 0.1);
                }
            } else {
                EXPECT_FALSE(jxtest::fileExists(outs[t]));
            }
        }
        EXPECT_TRUE(results[0] == 0 || results[1] == 0) << "both starts were refused";
    }
}

}  // namespace
