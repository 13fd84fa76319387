#include "test_support.h"

#include <gtest/gtest.h>

#ifdef MIRELO_TEST_MAIN_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

// The application object gives the tests an event loop (queued signals,
// deleteLater), the executable's folder, QProcess, the SQL drivers and the
// image plugins' search path; the widgets' tests get a QApplication, on the
// offscreen platform unless another is asked for.
int main(int argc, char **argv)
{
    mirelo::testsupport::checkLeaksOfStartedProcesses();
#ifdef MIRELO_TEST_MAIN_WIDGETS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
