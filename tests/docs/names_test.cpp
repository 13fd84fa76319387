// The documents walk through the code by name (`Class::function`): each name
// they give must still be in the sources, so a rename or a removal that the
// documents missed fails here instead of misleading the next reader.

#include "qt_printers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace mirelo {

namespace {

const QString SourceDir = QStringLiteral(MIRELO_SOURCE_DIR);

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every source and header of the product and its tools, by path.
QMap<QString, QString> sources()
{
    QMap<QString, QString> texts;
    for (const char *folder : {"src", "tools"}) {
        QDirIterator it(SourceDir + QLatin1Char('/') + QLatin1String(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            texts.insert(path, readText(path));
        }
    }
    return texts;
}

// The `Class::member` names a document gives, leaving out other projects' namespaces.
QSet<QString> namedMembers(const QString &document)
{
    static const QRegularExpression name(QStringLiteral("`([A-Z][A-Za-z0-9_]*)::([a-z][A-Za-z0-9_]*)`"));
    static const QStringList foreign{QStringLiteral("Qt"), QStringLiteral("QTest")};
    QSet<QString> names;
    for (auto it = name.globalMatch(document); it.hasNext();) {
        const auto match = it.next();
        if (!foreign.contains(match.captured(1)))
            names.insert(match.captured(1) + QStringLiteral("::") + match.captured(2));
    }
    return names;
}

// A member exists when a source defines it (Class::member) or the class's
// own declaration names it.
bool exists(const QString &qualified, const QMap<QString, QString> &texts)
{
    const QString cls = qualified.section(QStringLiteral("::"), 0, 0);
    const QString member = qualified.section(QStringLiteral("::"), 1, 1);
    const QRegularExpression defined(QStringLiteral("\\b%1::%2\\b").arg(cls, member));
    const QRegularExpression declaration(QStringLiteral("\\b(class|struct)\\s+%1\\b[^;{]*\\{").arg(cls));
    const QRegularExpression memberName(QStringLiteral("\\b%1\\b").arg(member));
    for (const QString &text : texts) {
        if (defined.match(text).hasMatch())
            return true;
        const auto start = declaration.match(text);
        if (!start.hasMatch())
            continue;
        // The class's body: up to the brace that closes it.
        int depth = 0;
        qsizetype end = start.capturedEnd() - 1;
        for (; end < text.size(); ++end) {
            if (text[end] == QLatin1Char('{'))
                ++depth;
            else if (text[end] == QLatin1Char('}') && --depth == 0)
                break;
        }
        if (memberName.match(text.mid(start.capturedEnd(), end - start.capturedEnd())).hasMatch())
            return true;
    }
    return false;
}

TEST(Documents, NameOnlyClassMembersThatExist)
{
    const QMap<QString, QString> texts = sources();
    ASSERT_GT(texts.size(), 50) << "the sources were not found in " << SourceDir.toStdString();
    QStringList documents{SourceDir + QStringLiteral("/README.md")};
    for (const QString &name : QDir(SourceDir + QStringLiteral("/docs")).entryList({QStringLiteral("*.md")}, QDir::Files))
        documents << SourceDir + QStringLiteral("/docs/") + name;
    int checked = 0;
    for (const QString &document : documents) {
        const QString text = readText(document);
        ASSERT_FALSE(text.isEmpty()) << document.toStdString();
        for (const QString &name : namedMembers(text)) {
            ++checked;
            EXPECT_TRUE(exists(name, texts)) << QDir(SourceDir).relativeFilePath(document).toStdString() << " names `"
                                            << name.toStdString() << "`, which is not in src/ or tools/";
        }
    }
    EXPECT_GT(checked, 10) << "the documents' names were not found";
}

TEST(Documents, TheCheckTellsAMissingMemberFromAPresentOne)
{
    const QMap<QString, QString> texts{
        {QStringLiteral("a.h"), QStringLiteral("class Loader : public QObject\n{\npublic:\n    void addJobs();\n};\n")},
        {QStringLiteral("b.cpp"), QStringLiteral("void Store::take(int) {}\n")}};
    EXPECT_TRUE(exists(QStringLiteral("Loader::addJobs"), texts));
    EXPECT_TRUE(exists(QStringLiteral("Store::take"), texts));
    EXPECT_FALSE(exists(QStringLiteral("Loader::replaceJobs"), texts));
    EXPECT_FALSE(exists(QStringLiteral("Store::addJobs"), texts));
    EXPECT_EQ(namedMembers(QStringLiteral("`Loader::addJobs` and `std::mutex`, `Qt::PlainText`")),
              QSet<QString>{QStringLiteral("Loader::addJobs")});
}

} // namespace

} // namespace mirelo
