/*
 * Checks the query-string and JSON helpers for URL parameter lists, and the fixed URL forms, paths
 * and JSON keys of the web service vocabulary. Each parameter is a name, a value and a flag that
 * marks the value for encoding. AppendURLParameters adds the parameters after "?", joined by "&"
 * in list order. URLParametersToJSON turns the same kind of list into one JSON object. The lookups
 * read a list without changing it, and each test builds its own list.
 */
#include "network/webservice/URLParameters.h"
#include "network/webservice/WebServiceVocabulary.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>

namespace {

// Filled from the kAPI form with scheme, host and port, and path; the first test pins the result
// so the other expectations can simply append to it.
const QString kJobURL = TravokURLForms::kAPI.arg("https", "127.0.0.1:8443", "job");

TEST(URLParameters, NoParametersLeaveTheURLAlone)
{
    EXPECT_EQ(AppendURLParameters({}, kJobURL), kJobURL);
    EXPECT_EQ(kJobURL, "https://127.0.0.1:8443/api/v1/job");
}

TEST(URLParameters, ParametersFollowInOrder)
{
    EXPECT_EQ(AppendURLParameters({{"lang", "en", false}}, kJobURL), kJobURL + "?lang=en");
    EXPECT_EQ(AppendURLParameters({{"action", "replace", false}, {"lang", "de", false}}, kJobURL),
              kJobURL + "?action=replace&lang=de");
    // An empty value still gets its "=", and a repeated name is kept as often as it appears, in
    // list order.
    EXPECT_EQ(AppendURLParameters({{"empty", "", true}, {"id", "7", false}, {"id", "8", false}}, kJobURL),
              kJobURL + "?empty=&id=7&id=8");
}

TEST(URLParameters, ValuesArePercentEncoded)
{
    const QString value = QString::fromUtf8(" /\xc3\xbc");
    // Each byte of the UTF-8 form is escaped as its own %XX, so the two-byte character at the end
    // gives two escapes after the space and the slash.
    EXPECT_EQ(AppendURLParameters({{"name", value, true}}, kJobURL), kJobURL + "?name=%20%2F%C3%BC");
    // Letters, digits and "-", ".", "_", "~" pass through unchanged.
    EXPECT_EQ(AppendURLParameters({{"safe", "a-Z.0_9~", true}}, kJobURL), kJobURL + "?safe=a-Z.0_9~");
}

// A value the caller did not mark for encoding still cannot change the query around it.
TEST(URLParameters, UnmarkedValuesAreEncodedToo)
{
    const QString value = QString::fromUtf8(" /\xc3\xbc");
    EXPECT_EQ(AppendURLParameters({{"name", value, false}}, kJobURL), kJobURL + "?name=%20%2F%C3%BC");
    EXPECT_EQ(AppendURLParameters({{"password", "p&admin=1#x%41", false}, {"lang", "en", false}}, kJobURL),
              kJobURL + "?password=p%26admin%3D1%23x%2541&lang=en");
}

TEST(URLParameters, JSONKeepsTheLastOfEachNameAndEncodesMarkedValues)
{
    // Unlike the query form, the JSON form encodes only values marked for encoding, and a repeated
    // name keeps its last value, so "name" ends as the unencoded "a b/c" and three keys remain.
    const GBuffer json = URLParametersToJSON(
        {{"name", "first", false}, {"path", "a b/c", true}, {"name", "a b/c", false}, {"empty", "", true}});
    const QByteArray text(reinterpret_cast<const char*>(json.GetData()), json.GetLength());
    EXPECT_TRUE(text.contains("\n    \"")) << text.constData();  // the indented form
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(object.size(), 3);
    EXPECT_EQ(object.value("name").toString(), "a b/c");
    EXPECT_EQ(object.value("path").toString(), "a%20b%2Fc");
    EXPECT_EQ(object.value("empty").toString(), "");
}

TEST(URLParameters, LookupsByNameAndValue)
{
    const URLParametersList parameters = {{"id", "7", false}, {"lang", "en", false}, {"id", "8", true}};
    EXPECT_EQ(GetURLParameterValues(parameters, "id"), (QStringList{"7", "8"}));
    // Names match case-sensitively, and the encoding flag plays no part in a lookup.
    EXPECT_TRUE(GetURLParameterValues(parameters, "ID").isEmpty());
    EXPECT_TRUE(HasURLParameter(parameters, "id", "8"));
    EXPECT_FALSE(HasURLParameter(parameters, "lang", "de"));
}

TEST(URLParameters, ListIsAKnownMetaType)
{
    // The list type must be registered by name with Qt's meta-type system; an unregistered name
    // returns UnknownType.
    EXPECT_NE(QMetaType::type("URLParametersList"), int(QMetaType::UnknownType));
}

TEST(WebServiceVocabulary, FormsAndNamesAsTheServiceSpellsThem)
{
    EXPECT_EQ(TravokURLForms::kLogin.arg("http", "127.0.0.1"), "http://127.0.0.1/login");
    EXPECT_EQ(TravokURLForms::kOnline.arg("https", "127.0.0.1", "x"), "https://127.0.0.1/velmoraonline/x");
    EXPECT_EQ(QString("%1/%2").arg(TravokServicePaths::kJob, "42"), "job/42");
    EXPECT_EQ(TravokJSONKeys::kCheckIdResult, "checkIdResult");
    // The "apps" JSON key and the service path share one spelling.
    EXPECT_EQ(TravokJSONKeys::kApps, TravokServicePaths::kApps);
    EXPECT_EQ(TravokServicePaths::kOAuth2, "oauth2");
}

}  // namespace
