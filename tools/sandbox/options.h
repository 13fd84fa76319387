#pragma once

// Command-line options of mirelo-sandbox.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace mirelo {

struct SandboxOptions
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 8790;                      // 0: any free port
    QString appKey = QStringLiteral("21000001");
    QString appSecret = QStringLiteral("mirelo-sandbox-secret");
    int items = 4000;
    std::uint32_t seed = 2011;
    int delayMs = 0;                      // added before every answer
    qint64 failPictureAfter = -1;         // < 0: never
    qint64 htmlPictureAfter = -1;         // < 0: never
    bool redirectAllPictures = false;     // otherwise every 7th picture is behind a 302
    QString logFile;                      // empty: no request log
    QString publicBase;                   // empty: http://HOST:PORT of its own socket
    QStringList pictureHosts;             // empty: pictures on the public base
    int priceShiftPercent = 0;            // every price the gateway answers is this much lower
};

// Parses the arguments after the program name. On failure returns false and
// sets *error to a message for standard error.
bool parseSandboxOptions(const QStringList &arguments, SandboxOptions *options, QString *error);

QString sandboxUsage();

} // namespace mirelo
