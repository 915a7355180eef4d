// The command line's signal handling: a handler only counts, the count is taken up when the loops
// let messages run, and the handlers are the system's again once the run is over.
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "cli/CliHost.h"

namespace {

TEST(CliHostTest, SignalsAreCountedAndTakenUpWhereMessagesRun) {
    const struct {
        const char* Name;
        std::vector<int> Signals;
        bool Cancel;
        bool AtOnce;
    } cases[] = {
        {"none", {}, false, false},
        {"SIGINT", {SIGINT}, true, false},
        {"SIGTERM", {SIGTERM}, true, false},
        {"SIGINT, then SIGTERM", {SIGINT, SIGTERM}, true, true},
        {"SIGTERM twice", {SIGTERM, SIGTERM}, true, true},
        {"three", {SIGINT, SIGINT, SIGINT}, true, true},
#ifndef _WIN32
        // The terminal gone counts like the others.
        {"SIGHUP", {SIGHUP}, true, false},
        {"SIGHUP, then SIGINT", {SIGHUP, SIGINT}, true, true},
#endif
    };
    for (const auto& c : cases) {
        TCliHost host(false);
        int taken = 0;
        host.SetMessageAction([&taken] { ++taken; });
        for (const int signal : c.Signals) std::raise(signal);
        EXPECT_EQ(host.CancelSignalled(), c.Cancel) << c.Name;
        EXPECT_EQ(host.EndAtOnceSignalled(), c.AtOnce) << c.Name;
        EXPECT_EQ(taken, 0) << c.Name << ": nothing happens in the handler";
        host.ProcessMessages();
        EXPECT_EQ(taken, 1) << c.Name;
        host.SetMessageAction(nullptr);
        host.ProcessMessages();
        EXPECT_EQ(taken, 1) << c.Name;
    }
#ifndef _WIN32
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGALRM}) {
        struct sigaction now {};
        sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << signal;
    }
#endif
}

#ifndef _WIN32
// Started under nohup, the program keeps ignoring a hang-up.
TEST(CliHostTest, AnIgnoredHangUpStaysIgnored) {
    std::signal(SIGHUP, SIG_IGN);
    {
        TCliHost host(false);
        std::raise(SIGHUP);
        EXPECT_FALSE(host.CancelSignalled());
    }
    struct sigaction now {};
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    std::signal(SIGHUP, SIG_DFL);
}
#endif

// A new host starts from no signal, whatever the one before it took.
TEST(CliHostTest, EachHostStartsUncounted) {
    {
        TCliHost first(false);
        std::raise(SIGINT);
        std::raise(SIGINT);
    }
    TCliHost second(false);
    EXPECT_FALSE(second.CancelSignalled());
}

}  // namespace
