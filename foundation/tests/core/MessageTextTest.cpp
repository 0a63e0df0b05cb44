/*
 * Tests message texts built from a string id or a literal template with %n placeholders and typed
 * arguments. It covers rendering through the string tables in the current language, concatenation,
 * equality and hashing, the first string id, and a round trip through a compact text form. The
 * fixture supplies the tables and the language setting. The measurement formatter is process-wide
 * state that a test can replace.
 */
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GMessageText.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GStringTables.h"
#include "foundation/tests/TestStrings.h"
#include "foundation/tests/core/StringTablesFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using foundationtest::UTF8;

namespace {

using MessageText = StringTablesFixture;

GMessageText Literal(const char* inText)
{
    return GMessageText(GString(inText));
}

std::string Rendered(const GMessageText& inMessage)
{
    return UTF8(inMessage.Render());
}

TEST_F(MessageText, RendersEachArgumentKind)
{
    struct Case {
        const char* name;
        std::function<void(GMessageText&)> add;
        const char* text;
    };
    const Case cases[] = {
        {"string id", [](GMessageText& m) { m.AddStringID(GErrorID::kBufferTooLong); }, "Buffer too long"},
        {"missing string id", [](GMessageText& m) { m.AddStringID(12345); }, ""},
        {"integer", [](GMessageText& m) { m.AddInteger(-42); }, "-42"},
        {"string", [](GMessageText& m) { m.AddString(GString("text")); }, "text"},
        {"path", [](GMessageText& m) { m.AddPath(GPathName("/tmp/x")); }, "/tmp/x"},
        {"message", [](GMessageText& m) { m.AddMessage(GMessageText(GErrorID::kUNIXSystemError)); },
         "A UNIX System Error has occurred"},
        {"measurement", [](GMessageText& m) { m.AddReal(72.5); }, "72.5 pt"},
    };
    for (const Case& c : cases) {
        // Each argument fills the %1 of "<%1>". An id with no table text renders as empty, and a
        // real renders as a measurement in points.
        GMessageText message(GString("<%1>"));
        c.add(message);
        EXPECT_EQ(Rendered(message), std::string("<") + c.text + ">") << c.name;
    }
}

TEST_F(MessageText, RendersTemplatesFromTheTables)
{
    EXPECT_EQ(Rendered(GMessageText(GErrorID::kNotFound)),
              "File or directory not found or incomplete path name");
    GMessageText moving(GErrorID::kMoving);
    moving.AddString(GString("/a/x"));
    moving.AddPath(GPathName("/b"));
    EXPECT_EQ(Rendered(moving), "Moving /a/x to /b");
    GMessageText literal = Literal("%1 and %2");
    literal.AddString(GString("a"));
    literal.AddInteger(5);
    EXPECT_EQ(Rendered(literal), "a and 5");
    // A placeholder with no argument stays in the output as written, while an unknown template id
    // renders the whole message empty.
    EXPECT_EQ(Rendered(Literal("keeps %1")), "keeps %1");
    EXPECT_EQ(Rendered(GMessageText(12345)), "");
}

TEST_F(MessageText, NestedMessagesRenderInTheSameLanguage)
{
    // Ids 1 to 3 are registered just for this test, and id 3 has no French text.
    Register("frFR", 1, "Erreur: %1");
    Register("frFR", 2, "disque");
    Register("enUS", 1, "Error: %1");
    Register("enUS", 2, "disk");
    Register("enUS", 3, "only English");
    GMessageText inner(2);
    GMessageText outer(1);
    outer.AddMessage(inner);
    ASSERT_TRUE(SetCurrentLanguage(GString("frFR")));
    EXPECT_EQ(Rendered(outer), "Erreur: disque");
    // A nested id the current language lacks sends the whole message to English.
    GMessageText mixed(1);
    mixed.AddMessage(GMessageText(3));
    EXPECT_EQ(Rendered(mixed), "Error: only English");
    // Missing everywhere, also deep inside, empties the whole message.
    GMessageText deep(Literal("x %1"));
    GMessageText middle(Literal("y %1"));
    middle.AddMessage(GMessageText(12345));
    deep.AddMessage(middle);
    EXPECT_EQ(Rendered(deep), "");
}

TEST_F(MessageText, Concatenation)
{
    GMessageText empty;
    // Appending to an empty message takes the other message as is, and appending an empty one
    // changes nothing. Otherwise both sides become kMessage arguments of a "%1%2" template, so "A"
    // and "B" render "AB". Appending a message to itself renders its text twice.
    empty.Append(Literal("A"));
    EXPECT_EQ(empty, Literal("A"));
    GMessageText unchanged = Literal("A");
    unchanged.Append(GMessageText());
    EXPECT_EQ(unchanged, Literal("A"));
    GMessageText joined = Literal("A");
    joined.Append(Literal("B"));
    EXPECT_EQ(UTF8(joined.GetText()), "%1%2");
    ASSERT_EQ(joined.GetArguments().GetCount(), 2);
    EXPECT_EQ(joined.GetArguments()[0].kind, GMessageText::kMessage);
    EXPECT_EQ(Rendered(joined), "AB");
    GMessageText self = Literal("C");
    self.Append(self);
    EXPECT_EQ(Rendered(self), "CC");
}

TEST_F(MessageText, ComparisonAndHash)
{
    auto withPath = [](const char* path) {
        GMessageText message(GErrorID::kMoving);
        message.AddPath(GPathName(path));
        return message;
    };
    // Path arguments compare in normalised form, so "/a/./b" equals "/a/b" and hashes alike. +0.0
    // and -0.0 are equal too, and an integer 1 differs from the string "1" by argument kind.
    EXPECT_EQ(withPath("/a/b"), withPath("/a/./b"));
    EXPECT_NE(withPath("/a/B"), withPath("/a/b"));  // paths are case-sensitive
    EXPECT_EQ(withPath("/a/b").Hash(), withPath("/a/./b").Hash());
    GMessageText plusZero = Literal("%1"), minusZero = Literal("%1");
    plusZero.AddReal(0.0);
    minusZero.AddReal(-0.0);
    EXPECT_EQ(plusZero, minusZero);
    EXPECT_EQ(plusZero.Hash(), minusZero.Hash());
    GMessageText integer = Literal("%1"), text = Literal("%1");
    integer.AddInteger(1);
    text.AddString(GString("1"));
    EXPECT_NE(integer, text);
    GMessageText copy(withPath("/x"));
    EXPECT_EQ(copy, withPath("/x"));
}

TEST_F(MessageText, FirstID)
{
    GMessageText literal = Literal("%1%2");
    literal.AddInteger(7);
    GMessageText nested = Literal("%1");
    nested.AddStringID(GErrorID::kNotFound);
    literal.AddMessage(nested);
    // The search descends into nested messages and passes over arguments without an id, such as
    // the integer 7. A literal template with no id arguments gives 0.
    EXPECT_EQ(literal.GetFirstID(), GErrorID::kNotFound);
    EXPECT_EQ(GMessageText(GErrorID::kMoving).GetFirstID(), GErrorID::kMoving);
    EXPECT_EQ(Literal("x").GetFirstID(), 0);
}

TEST_F(MessageText, TextForm)
{
    GMessageText moving(GErrorID::kMoving);
    moving.AddString(GString("/a"));
    moving.AddInteger(7);
    GMessageText joined = Literal("A");
    joined.Append(Literal("B"));
    GMessageText everything = Literal("%1%2%3%4%5%6");
    everything.AddStringID(GErrorID::kGeneral);
    everything.AddInteger(-3);
    everything.AddString(GString("two words"));
    everything.AddPath(GPathName("/p q"));
    everything.AddMessage(moving);
    everything.AddReal(1.25);

    struct Case {
        const char* name;
        GMessageText message;
        const char* text;
    };
    // Each form starts with the template, either "s" and its id or "S" with length and text, then
    // the argument count and one tagged argument each. "s" is an id, "i" an integer, "S" a string
    // and "p" a path with length and text, "l" a nested message with the length of its own form,
    // and "m" a real. The nested "s 40075 2 S 2 /a i 7" is 20 characters long, hence "l 20".
    const Case cases[] = {
        {"id", moving, "s 40075 2 S 2 /a i 7"},
        {"literal", Literal("ab"), "S 2 ab 0"},
        {"empty", GMessageText(), "S 0  0"},
        {"concatenation", joined, "S 4 %1%2 2 l 7 S 1 A 0 l 7 S 1 B 0"},
        {"every kind", everything,
         "S 12 %1%2%3%4%5%6 6 s 2450 i -3 S 9 two words p 4 /p q l 20 s 40075 2 S 2 /a i 7 m 1.25"},
    };
    for (const Case& c : cases) {
        GString text;
        c.message.ToText(text);
        EXPECT_EQ(UTF8(text), c.text) << c.name;
        std::unique_ptr<GMessageText> back(GMessageText::FromText(text));
        EXPECT_EQ(*back, c.message) << c.name;
    }
}

TEST_F(MessageText, MalformedTextForms)
{
    struct Case {
        const char* text;
        const char* rendered;
        int32 arguments;
    };
    // Reading is lenient. A form that does not start with a template renders empty, and a missing
    // count reads as no arguments. A count larger than the arguments present keeps the ones
    // parsed, giving "4x". An unknown tag such as "q", or a huge count, drops all arguments and
    // leaves the placeholder.
    const Case cases[] = {
        {"", "", 0},
        {"i 5 0", "", 0},
        {"S 2 ab", "ab", 0},
        {"S 3 %1x 5 i 4", "4x", 1},
        {"S 2 %1 999999999", "%1", 0},
        {"s 40010", "File or directory not found or incomplete path name", 0},
        {"S 2 %1 1 q 5", "%1", 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<GMessageText> message(GMessageText::FromText(GString(c.text)));
        EXPECT_EQ(Rendered(*message), c.rendered) << c.text;
        EXPECT_EQ(message->GetArguments().GetCount(), c.arguments) << c.text;
    }
}

TEST_F(MessageText, MeasurementFormatterCanBeInstalled)
{
    GMessageText message = Literal("%1");
    message.AddReal(72);
    // The formatter gets the decimals and the value in points; 72 points over 72 gives "1 in".
    // Passing nullptr restores the default "72 pt" form for later renders.
    GMessageText::SetMeasurementFormatter([](GString& out, int decimals, double points) {
        out.AssignRealWithDecimals(decimals + 1, points / 72.0);
        out.Append(GString(" in"));
    });
    EXPECT_EQ(Rendered(message), "1 in");
    GMessageText::SetMeasurementFormatter(nullptr);
    EXPECT_EQ(Rendered(message), "72 pt");
}

}  // namespace
