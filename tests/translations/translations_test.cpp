// The English translation of the window's texts: every source text has a
// finished English text that keeps its placeholders and menu key, the .ts
// holds exactly the texts the sources wrap (lupdate, when installed, finds
// nothing new and nothing gone), and the translation built into the program
// answers every text as the .ts says.

#include "child_process.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <ostream>

#include "qt_printers.h"

namespace mirelo {

namespace {

struct Message
{
    QString context;
    QString source;
    QString translation;
    QString type; // the translation's type: empty when finished
    QString comment; // the disambiguation of a source text used twice in one context
    QString where() const { return context + QStringLiteral(" / ") + source; }
};

struct TsFile
{
    bool valid = false;
    QString error;
    QString language, sourceLanguage;
    QList<Message> messages;
};

TsFile readTs(const QString &path)
{
    TsFile ts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ts.error = QStringLiteral("cannot open ") + path;
        return ts;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("TS")) {
            ts.language = xml.attributes().value(QLatin1String("language")).toString();
            ts.sourceLanguage = xml.attributes().value(QLatin1String("sourcelanguage")).toString();
        } else if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            message = Message{context, {}, {}, {}, {}};
        } else if (name == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            message.comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            message.translation = xml.readElementText();
            ts.messages << message;
        }
    }
    ts.valid = !xml.hasError();
    if (xml.hasError())
        ts.error = xml.errorString();
    return ts;
}

QStringList placeholders(const QString &text)
{
    static const QRegularExpression marker(QStringLiteral("%\\d+"));
    QStringList found;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    found.sort();
    return found;
}

// Single ampersands mark the menu key; "&&" is a shown ampersand.
int menuKeys(const QString &text)
{
    QString plain = text;
    plain.replace(QStringLiteral("&&"), QString());
    return int(plain.count(QLatin1Char('&')));
}

bool hasChinese(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x3000 && c.unicode() <= 0x9fff)
            return true;
    return false;
}

const QString TsPath = QStringLiteral(MIRELO_TS_FILE);

TEST(Translations, EverySourceTextHasAFinishedEnglishText)
{
    const TsFile ts = readTs(TsPath);
    ASSERT_TRUE(ts.valid) << ts.error.toStdString();
    EXPECT_EQ(ts.language, QStringLiteral("en"));
    EXPECT_EQ(ts.sourceLanguage, QStringLiteral("zh_CN"));
    ASSERT_FALSE(ts.messages.isEmpty());
    for (const Message &m : ts.messages) {
        SCOPED_TRACE(m.where().toStdString());
        EXPECT_TRUE(m.type.isEmpty()) << "the translation is " << m.type.toStdString();
        EXPECT_FALSE(m.translation.trimmed().isEmpty()) << "no English text";
        EXPECT_FALSE(hasChinese(m.translation)) << m.translation.toStdString();
        EXPECT_EQ(placeholders(m.translation), placeholders(m.source)) << m.translation.toStdString();
        EXPECT_EQ(menuKeys(m.translation), menuKeys(m.source)) << m.translation.toStdString();
    }
}

TEST(Translations, TheTranslationBuiltIntoTheProgramAnswersEveryText)
{
    const TsFile ts = readTs(TsPath);
    ASSERT_TRUE(ts.valid) << ts.error.toStdString();
    QTranslator builtIn;
    ASSERT_TRUE(builtIn.load(QStringLiteral(":/i18n/mirelo_en.qm"))) << "no translation in the program's resources";
    for (const Message &m : ts.messages) {
        SCOPED_TRACE(m.where().toStdString());
        EXPECT_EQ(builtIn.translate(m.context.toUtf8().constData(), m.source.toUtf8().constData(),
                                    m.comment.isEmpty() ? nullptr : m.comment.toUtf8().constData()),
                  m.translation);
    }
}

// lupdate run over the sources into a copy of the .ts marks texts that the
// sources wrap but the .ts lacks as unfinished, and texts the sources no
// longer have as vanished.
TEST(Translations, TheTsFileHoldsExactlyTheTextsOfTheSources)
{
    const QString lupdate = QStringLiteral(MIRELO_LUPDATE);
    if (lupdate.isEmpty())
        GTEST_SKIP() << "lupdate is not installed (qt6-l10n-tools)";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString copy = work.filePath(QStringLiteral("mirelo_en.ts"));
    ASSERT_TRUE(QFile::copy(TsPath, copy));
    testsupport::ChildProcess run;
    ASSERT_TRUE(run.start(lupdate, {QStringLiteral("-locations"), QStringLiteral("none"),
                                    QStringLiteral(MIRELO_SOURCE_DIR "/src"), QStringLiteral("-ts"), copy}));
    ASSERT_TRUE(run.waitForFinished(120000)) << "lupdate did not end";
    ASSERT_EQ(run.exitCode(), 0) << run.standardError().toStdString();

    const TsFile before = readTs(TsPath);
    const TsFile after = readTs(copy);
    ASSERT_TRUE(after.valid) << after.error.toStdString();
    QStringList untranslated, gone;
    for (const Message &m : after.messages) {
        if (m.type == QLatin1String("unfinished"))
            untranslated << m.where();
        else if (m.type == QLatin1String("vanished") || m.type == QLatin1String("obsolete"))
            gone << m.where();
    }
    EXPECT_TRUE(untranslated.isEmpty()) << "texts the .ts lacks (run lupdate, then translate them): "
                                        << untranslated.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(gone.isEmpty()) << "texts the sources no longer have: " << gone.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(after.messages.size(), before.messages.size());
}

} // namespace

} // namespace mirelo
