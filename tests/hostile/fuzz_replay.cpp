// Replays a fuzz target's seed inputs and every input that once made it fail
// (fuzz/regressions/TARGET), in the ordinary test run. A target stops the
// process on a failed check, which fails this test.

#include <QDir>
#include <QFile>
#include <cstdint>
#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace mirelo {

namespace {

TEST(FuzzReplay, SeedsAndRegressionInputsRunClean)
{
    int inputs = 0;
    for (const char *kind : {"corpus", "regressions"}) {
        const QDir dir(QStringLiteral(MIRELO_SOURCE_DIR "/fuzz/%1/" FUZZ_TARGET).arg(QLatin1String(kind)));
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            if (name.startsWith(QLatin1Char('.')))
                continue;
            SCOPED_TRACE((QLatin1String(kind) + QLatin1Char('/') + name).toStdString());
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                             std::size_t(bytes.size())),
                      0);
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0) << "the target has no seed inputs";
}

} // namespace

} // namespace mirelo
