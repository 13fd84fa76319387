#include <QCoreApplication>
#include <gtest/gtest.h>

// The application object gives the tests an event loop for the workers'
// queued notices and their deleteLater.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
