// Item links come from the gateway's answers: only web addresses are ever
// handed to the system browser.

#include "outside_links.h"

#include <QList>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(HostileLinks, OnlyWebAddressesAreOpened)
{
    QStringList opened;
    const AddressOpener previous = setAddressOpener([&](const QString &address) { opened << address; });

    const QStringList refused{"javascript:alert(document.cookie)",
                              "JavaScript:alert(1)",
                              " javascript:alert(1)",
                              "file:///etc/passwd",
                              "file:///usr/bin/xterm",
                              "/usr/bin/xterm",
                              "/bin/sh -c 'touch /tmp/owned'",
                              "../../bin/sh",
                              "xterm",
                              "data:text/html,<script>alert(1)</script>",
                              "ftp://127.0.0.1/x",
                              "smb://host/share",
                              "http://",
                              "http:///no-host",
                              ""};
    for (const QString &address : refused) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_FALSE(isWebAddress(address));
        EXPECT_FALSE(openAddress(address));
    }
    EXPECT_TRUE(opened.isEmpty());

    // The same kind of field holding a real link goes through unchanged.
    EXPECT_TRUE(openAddress("http://127.0.0.1:1/item?id=1&x=%E5%A5%B3"));
    EXPECT_TRUE(openAddress("https://127.0.0.1/shop"));
    ASSERT_EQ(opened, (QStringList{"http://127.0.0.1:1/item?id=1&x=%E5%A5%B3", "https://127.0.0.1/shop"}));
    setAddressOpener(previous);
}

} // namespace
