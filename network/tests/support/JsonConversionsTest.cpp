/*
 * Tests JsonToVariantMap and VariantMapToJson: anything but a single well-formed object, including
 * trailing text, and any object with a name twice gives an empty map, while values and text
 * survive a round trip in both formats.
 */
#include "network/support/JsonConversions.h"

#include <gtest/gtest.h>

TEST(JsonConversions, NonObjectsGiveEmptyMap)
{
    // An array, a number, a string, an empty text, a cut-off object, an object with trailing text,
    // and null.
    for (const char* text : {"[1,2]", "42", "\"text\"", "", "{\"status\":", "{\"a\":1}x", "null"})
        EXPECT_TRUE(JsonToVariantMap(QString::fromUtf8(text)).isEmpty()) << text;
}

TEST(JsonConversions, ObjectBecomesMap)
{
    const QVariantMap map = JsonToVariantMap("{\"status\":true}");
    ASSERT_EQ(map.size(), 1);
    EXPECT_EQ(map.value("status").type(), QVariant::Bool);
    EXPECT_TRUE(map.value("status").toBool());
}

TEST(JsonConversions, CompactTextOfMaps)
{
    EXPECT_EQ(VariantMapToJson(QVariantMap(), QJsonDocument::Compact), "{}");
    const QString status = VariantMapToJson({{"status", true}}, QJsonDocument::Compact);
    EXPECT_EQ(status, "{\"status\":true}");
    // {"status":true} is 15 bytes, so the compact form adds no spaces.
    EXPECT_EQ(status.toUtf8().size(), 15);
}

TEST(JsonConversions, RoundTripKeepsValuesAndText)
{
    QVariantMap inner{{"n", 7}, {"list", QVariantList{"a", 2.5, false}}};
    // A three-byte UTF-8 character, quotes and a newline, all of which the writer must escape and
    // the reader restore.
    QVariantMap map{{"name", QString::fromUtf8("Jörg \xe2\x82\xac \"q\"\n")}, {"inner", inner}};
    for (auto format : {QJsonDocument::Compact, QJsonDocument::Indented}) {
        const QString text = VariantMapToJson(map, format);
        // The name's newline is escaped in the text, so only the indented form has raw newlines.
        EXPECT_EQ(text.contains('\n'), format == QJsonDocument::Indented);
        const QVariantMap back = JsonToVariantMap(text);
        EXPECT_EQ(back.value("name").toString(), map.value("name").toString());
        const QVariantMap backInner = back.value("inner").toMap();
        EXPECT_EQ(backInner.value("n").toInt(), 7);
        EXPECT_EQ(backInner.value("list").toList().size(), 3);
    }
}

// Which of two values of one name counts would be the reader's choice, and Qt's reader loses the
// memory of a replaced array or object (LeakSanitizer names it).
TEST(JsonConversions, ANameTwiceInOneObjectGivesEmptyMap)
{
    // Repeats written differently still match: an escaped letter, nested objects, an empty name,
    // and a name opened by a byte order mark.
    for (const char* text :
         {"{\"a\":1,\"a\":2}", "{\"a\":[{\"b\":1}],\"a\":[]}", "{\"x\":{\"a\":{},\"a\":{}}}",
          "{\"a\":1,\"\\u0061\":2}", "{\"note\":\"line\nend\",\"a\":1,\"a\":2}",
          "{\"note\":\"\\ud800\",\"a\":[1],\"a\":[2]}", "{\"\":1,\"\":2}",
          // Qt's reader leaves out a byte order mark that opens a string.
          "{\"status\":false,\"\xEF\xBB\xBFstatus\":true}"})
        EXPECT_TRUE(JsonToVariantMap(QString::fromUtf8(text)).isEmpty()) << text;
}

TEST(JsonConversions, OneNameInSeveralObjectsIsKept)
{
    // The two lone halves of characters are different names, the same name in different objects
    // does not clash, and "a\": inside a string is no name, so 5 members stay.
    const QVariantMap map = JsonToVariantMap(
        "{\"a\":{\"a\":1},\"list\":[{\"b\":1},{\"b\":2}],\"\\ud800\":1,\"\\udc00\":2,\"text\":\"a\\\":\"}");
    EXPECT_EQ(map.size(), 5);
    EXPECT_EQ(map.value("a").toMap().value("a").toInt(), 1);
    EXPECT_EQ(map.value("list").toList().size(), 2);
}
