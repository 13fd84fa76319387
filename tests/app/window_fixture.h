#pragma once

// A main window over a temporary application folder whose gateway is a
// sandbox started for the test suite. Message boxes and opened addresses are
// recorded instead of shown.

#include "message_boxes.h"
#include "test_support.h"
#include "ufrmmain.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QUrl>
#include <memory>

struct RequestLine
{
    QString method;
    QMap<QString, QString> params;
};

class WindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A fresh window over a fresh application folder (pack options for app-dir).
    // Shown windows lay out their lists; their start-up timer is stopped so
    // that each test decides what is loaded.
    Tfrm_main &makeWindow(const QStringList &packOptions = {}, bool show = true);
    void startUpLoad(); // runs the start-up timer's command at once

    // Requests the sandbox served since the last clearRequests(), of one method.
    QList<RequestLine> requests(const QString &method = QStringLiteral("taobao.taobaoke.items.get")) const;
    void clearRequests();

    int rowCount() const;
    QStringList rowIds() const;
    QPoint rowPoint(int row, int x, int y) const; // viewport point inside a row of the item list

    static testsupport::Sandbox *sandbox;
    std::unique_ptr<testsupport::AppDir> appDir;
    std::unique_ptr<Tfrm_main> window;
    QList<MessageBoxRequest> boxes;
    QList<QUrl> opened;
    int m_logMark = 0;
};

// Decoded parameters of a logged request line.
RequestLine ParseRequestLine(const QString &line);
