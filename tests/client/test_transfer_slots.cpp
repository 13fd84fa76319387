// Which picture transfers may start: six a host and 24 in all while a host
// speaks HTTP/1.1, many a host over one connection once it has answered over
// HTTP/2.

#include "picture_loader.h"
#include "transfer_slots.h"

#include <gtest/gtest.h>

namespace {

// As the picture loader makes them.
TransferSlots LoaderSlots()
{
    return TransferSlots(PictureLoader::ConnectionsPerHost, PictureLoader::MaxTransfers,
                         PictureLoader::MultiplexedPerHost);
}

// Starts transfers to host while it may; returns how many started.
int StartAll(TransferSlots &transfers, const QString &host)
{
    int started = 0;
    while (transfers.mayStart(host) && started < 1000) {
        transfers.start(host);
        ++started;
    }
    return started;
}

TEST(TransferSlots, AHostOverHttp1GetsSixAndAllHostsTwentyFour)
{
    TransferSlots transfers = LoaderSlots();
    EXPECT_EQ(StartAll(transfers, "http://a:80"), 6) << "a host nothing is known of counts as HTTP/1.1";
    transfers.learn("http://b:80", false);
    EXPECT_EQ(StartAll(transfers, "http://b:80"), 6);
    EXPECT_EQ(StartAll(transfers, "http://c:80"), 6);
    EXPECT_EQ(StartAll(transfers, "http://d:80"), 6);
    EXPECT_FALSE(transfers.mayStart("http://e:80")) << "24 connections in all";

    transfers.finished("http://a:80", false);
    EXPECT_TRUE(transfers.mayStart("http://e:80"));
    EXPECT_TRUE(transfers.mayStart("http://a:80"));
}

TEST(TransferSlots, AHostThatAnsweredOverHttp2RunsAPageAtOnceOnNoConnectionSlot)
{
    TransferSlots transfers = LoaderSlots();
    transfers.learn("https://a:443", true);
    EXPECT_EQ(StartAll(transfers, "https://a:443"), PictureLoader::MultiplexedPerHost);
    EXPECT_EQ(transfers.running("https://a:443"), 40);
    // The multiplexed transfers hold none of the 24: four HTTP/1.1 hosts still get theirs.
    for (const char *host : {"http://b:80", "http://c:80", "http://d:80", "http://e:80"})
        EXPECT_EQ(StartAll(transfers, host), 6) << host;
    EXPECT_FALSE(transfers.mayStart("http://f:80"));

    for (int i = 0; i < 40; ++i)
        transfers.finished("https://a:443", true);
    EXPECT_FALSE(transfers.mayStart("http://f:80")) << "ending multiplexed transfers frees no connection slot";
    EXPECT_TRUE(transfers.isMultiplexed("https://a:443")) << "what was learnt stays with the kept connection";
    EXPECT_EQ(StartAll(transfers, "https://a:443"), 40);
}

TEST(TransferSlots, LearningMidwayKeepsEveryCountRight)
{
    TransferSlots transfers = LoaderSlots();
    // Six started as HTTP/1.1, then the first answer says HTTP/2.
    std::vector<bool> started;
    for (int i = 0; i < 6; ++i)
        started.push_back(transfers.start("https://a:443"));
    EXPECT_FALSE(transfers.mayStart("https://a:443"));
    transfers.learn("https://a:443", true);
    EXPECT_TRUE(transfers.mayStart("https://a:443"));
    EXPECT_EQ(StartAll(transfers, "https://a:443"), 34) << "the six running count against the host's 40";
    for (const bool multiplexed : started) {
        EXPECT_FALSE(multiplexed);
        transfers.finished("https://a:443", multiplexed);
    }
    // Their six connection transfers came back: 24 HTTP/1.1 transfers fit again.
    for (const char *host : {"http://b:80", "http://c:80", "http://d:80", "http://e:80"})
        EXPECT_EQ(StartAll(transfers, host), 6) << host;

    // A host that later answers over HTTP/1.1 is back to six.
    transfers.learn("https://x:443", true);
    transfers.learn("https://x:443", false);
    for (int i = 0; i < 4; ++i)
        transfers.finished(i % 2 ? "http://b:80" : "http://c:80", false);
    EXPECT_EQ(StartAll(transfers, "https://x:443"), 4) << "limited by the connections left";
    EXPECT_FALSE(transfers.isMultiplexed("https://x:443"));
}

} // namespace
