#include <QCoreApplication>
#include <gtest/gtest.h>

// An application object gives the tests an event loop for queued signals and deleteLater.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
