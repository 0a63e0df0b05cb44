#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Member names of JSON texts as Qt's JSON reader (QJsonDocument::fromJson, then toVariantMap) takes
// them. Two names are one where the reader compares them as one (escapes and characters decoded:
// "\ufeffa" and a raw byte order mark before "a" alike), and where the members it gives have one key
// (a raw byte order mark that opens a name is left out there, an escaped one kept). A text is read
// as the reader reads it, also where it is lenient (control characters in strings, halves of
// characters); a string is a name where it stands in an object before a ":". Nothing is looked at
// beyond 1,024 levels of nesting, where the reader refuses a text, so that a look keeps its memory
// within a small multiple of the text's size.

// What a look at the names of a JSON text found.
struct JsonNameLook {
    // The text is one that the reader refuses: nested beyond 1,024 levels, or with a name that it
    // cannot read.
    bool refused = false;
    // The first name that an object of the text holds twice (the empty name too), as its member's
    // key; none when every name is once in its object.
    std::optional<QString> repeated;
};

// Looks at the names of every object of the text, up to the first one repeated.
JsonNameLook LookAtJsonNames(const QString& inJSON);

// A JSON text as a browser's reader takes it: of the members of one name in one object, the last
// counts. Qt's reader keeps one of them too, but loses the memory of an array or object it replaces:
// the members that a later one replaces are taken out of the text before it reads it.
struct JsonLastMembers {
    bool refused = false;  // as above
    // One of the strict names that the object at the top of the text holds twice: the text has no
    // last member of that name that counts.
    std::optional<QString> repeatedAtTheTop;
    // The text without the replaced members.
    QByteArray text;
    // Each replaced member as an object of its own (without the members that later ones replace
    // inside it), so that the reader can check it is one.
    QList<QByteArray> replaced;
};

JsonLastMembers KeepLastJsonMembers(const QString& inJSON, const QStringList& inStrictNames);

// The number that the member of that name in the object at the top of the text holds, as written
// ("4711.00000000000001", "9007199254740993"): a reader's double may hold another. Of members of one
// name, the last. None where there is no such member or it holds no number.
std::optional<QByteArray> JsonTopNumberText(const QString& inJSON, const QString& inName);

// The value of the member of that name in the object at the top of the text as written, without the
// blanks between its tokens: "[ 9007199254740993, {\"b\": 1} ]" gives "[9007199254740993,{\"b\":1}]",
// its numbers, names and order as they stand. Of members of one name, the last. None where there is
// no such member.
std::optional<QByteArray> JsonTopValueText(const QString& inJSON, const QString& inName);
