/*
 * Feeds small INI texts in memory to parseConfigSection and checks that setIniValue and
 * writeConfigSection keep the order and spelling of the keys.
 */
#include "ini_text.h"

#include <gtest/gtest.h>

namespace mirelo {

TEST(IniText, ReadsOnlyTheConfigSection)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        IniEntries expected;
    };
    // Keys match without regard to case: after A=1 and B=2, the line a=3 gives A the value 3,
    // still ahead of B.
    const Case cases[] = {
        {"plain", "[config]\nCaption=Mirelo\nKeyWord=shoes\n", {{"Caption", "Mirelo"}, {"KeyWord", "shoes"}}},
        {"crlf, bom, blanks, comments", "\xEF\xBB\xBF; made by hand\r\n[Config]\r\n\r\n# note\r\n A = b c \r\n",
         {{"A", "b c"}}},
        {"other sections skipped", "x=0\n[other]\nx=1\n[config]\ny=2\n[more]\nz=3\n", {{"y", "2"}}},
        {"value may hold =", "[config]\nUrl=http://h/?a=1&b=2\n", {{"Url", "http://h/?a=1&b=2"}}},
        {"repeated key: first place, last value", "[config]\nA=1\nB=2\na=3\n", {{"A", "3"}, {"B", "2"}}},
        {"line without = or key", "[config]\nnothing\n=v\nk=\n", {{"k", ""}}},
        {"empty", "", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseConfigSection(c.text), c.expected) << c.name;
}

TEST(IniText, WritesAndReplaces)
{
    IniEntries entries{{"Caption", "Mirelo"}, {"KeyWord", "鞋子"}};
    // "keyword" finds KeyWord and replaces its value in place, keeping the stored spelling.
    // Gateway has no match and goes to the end.
    setIniValue(entries, "keyword", "bags");
    setIniValue(entries, "Gateway", "http://127.0.0.1:8790/router/rest?");
    const QByteArray text = writeConfigSection(entries);
    EXPECT_EQ(text, QByteArray("[config]\nCaption=Mirelo\nKeyWord=bags\nGateway=http://127.0.0.1:8790/router/rest?\n"));
    EXPECT_EQ(parseConfigSection(text), entries);
}

} // namespace mirelo
