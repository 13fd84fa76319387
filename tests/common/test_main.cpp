#include <QCoreApplication>
#include <gtest/gtest.h>

// An application object gives the tests the executable's folder and an event
// loop for the workers' queued signals.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
