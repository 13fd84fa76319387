// Item links come from the gateway's answers: only web addresses are ever
// handed to the system browser.

#include "outside_links.h"

#include <QList>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

TEST(HostileLinks, OnlyWebAddressesAreOpened)
{
    QList<QUrl> opened;
    const AddressOpener previous = setAddressOpener([&](const QUrl &url) { opened << url; });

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
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.at(0).scheme(), "http");
    EXPECT_EQ(opened.at(1).scheme(), "https");
    setAddressOpener(previous);
}

} // namespace
