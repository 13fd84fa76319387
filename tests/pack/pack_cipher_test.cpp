/*
 * Runs the mirelo-pack program as a child process and judges it by exit code, standard output and
 * standard error. One test protects values and unprotects them again, comparing the protected text
 * with what the cipher library gives in this process. The other two cover failures: text the
 * cipher can't read ends with exit code 1 and a bare message, and a wrong command line ends with
 * exit code 2 and a pointer to the usage.
 */
#include "cipher/cipher.h"
#include "pack_fixture.h"

#include <gtest/gtest.h>

namespace mirelo {

using namespace packtest;

TEST(PackProtect, RoundTripWithTheBuildKey)
{
    // The empty string still counts as one argument, and the value starting with dashes must be
    // taken as the value to protect. The Chinese text checks that both directions agree on UTF-8.
    const QString values[] = {
        QString(), QStringLiteral("a"), QStringLiteral("12345678"),
        QStringLiteral("http://s.click.taobao.com/t?e=abc&pid=mm_1_2_3"), QStringLiteral("淘宝客 nick"),
        QStringLiteral("--looks-like-an-option"),
    };
    for (const QString &value : values) {
        const PackRun protect = runPack({"protect", value});
        ASSERT_EQ(protect.exitCode, 0) << protect.err.constData();
        const QByteArray text = protect.out.trimmed();
        // The tool uses the same key as the client.
        EXPECT_EQ(text, cipherString(value.toUtf8(), buildCipherKey().data(), true)) << value.toStdString();

        // Output is compared untrimmed here: the value and exactly one newline, so the empty value
        // must give a lone newline.
        const PackRun unprotect = runPack({"unprotect", QString::fromLatin1(text)});
        ASSERT_EQ(unprotect.exitCode, 0) << unprotect.err.constData();
        EXPECT_EQ(unprotect.out, value.toUtf8() + '\n');
        EXPECT_TRUE(unprotect.err.isEmpty());
    }
}

TEST(PackProtect, UnprotectReportsTheCipherError)
{
    // QUJD uses only Base64 letters and so gets the format message, while a space or a tilde in
    // fifth place is reported as a bad character.
    struct Case
    {
        QString text;
        QByteArray message;
    } cases[] = {
        {QString(), "Invalid file format"},
        {QStringLiteral("QUJD"), "Invalid file format"},
        {QStringLiteral("cGmw SHlk"), "Invalid Base64 Character"},
        {QStringLiteral("cGmw~Hlk"), "Invalid Base64 Character"},
    };
    for (const Case &c : cases) {
        const PackRun run = runPack({"unprotect", c.text});
        EXPECT_EQ(run.exitCode, 1) << c.text.toStdString();
        EXPECT_EQ(run.err.trimmed(), c.message) << c.text.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST(PackUsage, WrongCommandLinesExitWithTwo)
{
    // Each row holds the arguments after the program name; the first row passes none. The rows
    // cover unknown commands and options, missing or surplus values, and two options that exclude
    // each other.
    const QStringList cases[] = {
        {},
        {"bogus"},
        {"protect"},
        {"protect", "a", "b"},
        {"protect", "--file", "a", "b"},
        {"protect", "-", "a"},
        {"unprotect"},
        {"skin", "--pictures", "p", "--settings", "s"},
        {"skin", "--pictures", "p", "--settings", "s", "--out", "o", "--colour", "red"},
        {"skin", "--pictures", "p", "--settings", "s", "--out"},
        {"favourites-db"},
        {"favourites-db", "a.db", "b.db"},
        {"app-dir"},
        {"app-dir", "d", "--gateway"},
        {"app-dir", "d", "--password", "x"},
        {"app-dir", "d", "--app-secret-file"},
        {"app-dir", "d", "--app-secret", "s", "--app-secret-file", "f"},
    };
    for (const QStringList &arguments : cases) {
        const PackRun run = runPack(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString();
        // One line saying what is wrong, then where the usage is.
        EXPECT_TRUE(run.err.startsWith("mirelo-pack: ")) << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith("Try 'mirelo-pack --help' for more information.\n")) << run.err.toStdString();
        // Two newlines mean exactly two lines, so a full usage text printed here would fail the
        // test.
        EXPECT_EQ(run.err.count('\n'), 2) << run.err.toStdString();
    }
}

} // namespace mirelo
