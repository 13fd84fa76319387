#include <QCoreApplication>
#include <gtest/gtest.h>

// The application object gives the tests QProcess and the SQL drivers.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
