// Which picture transfers may start: six a host and 24 in all while a host
// speaks HTTP/1.1; once a host has answered over HTTP/2 its transfers share
// its connection and take no connection slot; 40 transfers at once in all.

#include "client/picture_loader.h"
#include "client/transfer_slots.h"

#include <gtest/gtest.h>
#include <vector>

namespace mirelo {

namespace {

// As the picture loader makes them.
TransferSlots loaderSlots()
{
    return TransferSlots(PictureLoader::ConnectionsPerHost, PictureLoader::MaxTransfers,
                         PictureLoader::MaxTransfersAtOnce);
}

// Starts up to limit transfers to host while it may; returns how many started.
int startAll(TransferSlots &transfers, const QString &host, int limit = 1000)
{
    int started = 0;
    while (started < limit && transfers.mayStart(host)) {
        transfers.start(host);
        ++started;
    }
    return started;
}

const char *const Http1Hosts[] = {"http://b:80", "http://c:80", "http://d:80", "http://e:80"};

TEST(TransferSlots, AHostOverHttp1GetsSixAndAllHostsTwentyFour)
{
    TransferSlots transfers = loaderSlots();
    EXPECT_EQ(startAll(transfers, "http://a:80"), 6) << "a host nothing is known of counts as HTTP/1.1";
    transfers.learn("http://b:80", false);
    EXPECT_EQ(startAll(transfers, "http://b:80"), 6);
    EXPECT_EQ(startAll(transfers, "http://c:80"), 6);
    EXPECT_EQ(startAll(transfers, "http://d:80"), 6);
    EXPECT_FALSE(transfers.mayStart("http://e:80")) << "24 connections in all";

    transfers.finished("http://a:80", false);
    EXPECT_TRUE(transfers.mayStart("http://e:80"));
    EXPECT_TRUE(transfers.mayStart("http://a:80"));
}

TEST(TransferSlots, AnHttp2HostRunsAWholePageAtOnceOnNoConnectionSlot)
{
    TransferSlots transfers = loaderSlots();
    transfers.learn("https://a:443", true);
    EXPECT_EQ(startAll(transfers, "https://a:443"), PictureLoader::MaxTransfersAtOnce);
    EXPECT_FALSE(transfers.mayStart("http://b:80")) << "40 transfers at once in all";
    for (int i = 0; i < 40; ++i)
        transfers.finished("https://a:443", true);
    EXPECT_TRUE(transfers.isMultiplexed("https://a:443")) << "what was learnt stays with the kept connection";

    // Sixteen multiplexed transfers hold none of the 24 connection slots: four
    // HTTP/1.1 hosts still get six each, and then the 40 are reached.
    EXPECT_EQ(startAll(transfers, "https://a:443", 16), 16);
    for (const char *host : Http1Hosts)
        EXPECT_EQ(startAll(transfers, host), 6) << host;
    EXPECT_FALSE(transfers.mayStart("https://a:443"));
    EXPECT_FALSE(transfers.mayStart("http://f:80"));

    // Ending multiplexed transfers frees transfers, not connections.
    for (int i = 0; i < 8; ++i)
        transfers.finished("https://a:443", true);
    EXPECT_FALSE(transfers.mayStart("http://f:80"));
    EXPECT_EQ(startAll(transfers, "https://a:443"), 8);
}

TEST(TransferSlots, LearningMidwayKeepsEveryCountRight)
{
    TransferSlots transfers = loaderSlots();
    // Six started as HTTP/1.1, then the first answer says HTTP/2.
    std::vector<bool> started;
    for (int i = 0; i < 6; ++i)
        started.push_back(transfers.start("https://a:443"));
    EXPECT_FALSE(transfers.mayStart("https://a:443"));
    transfers.learn("https://a:443", true);
    EXPECT_EQ(startAll(transfers, "https://a:443"), 34) << "the six running count among the 40";
    for (const bool multiplexed : started) {
        EXPECT_FALSE(multiplexed);
        transfers.finished("https://a:443", multiplexed);
    }
    EXPECT_EQ(transfers.running("https://a:443"), 34);
    // Their six connection slots came back; with 20 multiplexed ones ended,
    // 24 HTTP/1.1 transfers fit again.
    for (int i = 0; i < 20; ++i)
        transfers.finished("https://a:443", true);
    for (const char *host : Http1Hosts)
        EXPECT_EQ(startAll(transfers, host), 6) << host;

    // A host that later answers over HTTP/1.1 is back to six a host, and
    // to the connections left.
    transfers.learn("https://x:443", true);
    transfers.learn("https://x:443", false);
    EXPECT_FALSE(transfers.isMultiplexed("https://x:443"));
    EXPECT_FALSE(transfers.mayStart("https://x:443")) << "no connection left";
    for (int i = 0; i < 4; ++i)
        transfers.finished(Http1Hosts[i], false);
    EXPECT_EQ(startAll(transfers, "https://x:443"), 4);
}

} // namespace

} // namespace mirelo
