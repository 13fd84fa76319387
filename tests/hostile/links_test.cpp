// Item links come from the gateway's answers: only web addresses are ever
// handed to the system browser.

#include "common/outside_links.h"

#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace mirelo {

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

// The desktop's own opener (no test hook): a stand-in xdg-open first on the
// PATH writes down the arguments it was started with.
TEST(HostileLinks, TheDesktopOpenerGetsTheAddressAsOneArgumentAsBuilt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("arguments"));
    const QString planted = dir.filePath(QStringLiteral("planted"));
    QFile script(dir.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
                     .arg(log)
                     .toUtf8());
    script.close();
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()) + ":/usr/bin:/bin");
    const AddressOpener previous = setAddressOpener({});

    const QStringList addresses{
        // Encoded bytes stay encoded, in upper case ("%61" is not turned into "a").
        QStringLiteral("http://127.0.0.1:1/similar?q=%61%20%62&again=%E5%A5%B3"),
        // Shell characters reach the opener as text of its one argument.
        QStringLiteral("http://127.0.0.1:1/s?q=$(touch%20%1);`touch %1`&x=1 2").arg(planted),
    };
    for (const QString &address : addresses) {
        SCOPED_TRACE(address.toStdString());
        QFile::remove(log);
        ASSERT_TRUE(openAddress(QStringLiteral("  ") + address + QStringLiteral("\n")));
        ASSERT_TRUE(QTest::qWaitFor([&log] { return QFile::exists(log); }, 20000)) << "the opener was not started";
        QFile written(log);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll().toStdString(), "1\n" + address.toStdString() + "\n");
    }
    EXPECT_FALSE(QFile::exists(planted));

    setAddressOpener(previous);
    qputenv("PATH", path);
}

} // namespace

} // namespace mirelo
