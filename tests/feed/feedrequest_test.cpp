// SPDX-License-Identifier: MIT
#include "base/queues.h"
#include "feed/requestbody.h"
#include "model/host_p.h"
#include "net/urlloading.h"
#include "os/mainbundle.h"
#include "os/services.h"
#include "os/userdefaults.h"
#include "tests/support/builders.h"
#include "tests/support/environment.h"
#include "tests/support/feedserver.h"
#include "tests/support/places.h"
#include "tests/support/processes.h"

#include <TarvixUpdate/TXUpdateFeed.h>
#include <TarvixUpdate/TXUpdateHost.h>
#include <TarvixUpdate/TXUpdateSettings.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

using namespace Qt::StringLiterals;
using tx::test::FeedServer;
using tx::test::HttpReply;
using tx::test::waitUntil;

namespace {

TEST(EscapeForURL, EncodesReservedAndNonAscii) {
    EXPECT_EQ(EscapeForURL(u"!*'();:@&=+$,/?%#[] "_s),
              u"%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20"_s);
    EXPECT_EQ(EscapeForURL(u"az09-._~\"<>{}\\^`|\x01\x7f"_s), u"az09-._~\"<>{}\\^`|\x01\x7f"_s);
    EXPECT_EQ(EscapeForURL(u"\u00FC\u20AC\U0001F600"_s), u"%C3%BC%E2%82%AC%F0%9F%98%80"_s);
    EXPECT_EQ(EscapeForURL({}), QString());
}

class FeedRequest : public tx::test::FrameworkTest {
protected:
    TXUpdateFeedPtr feed;
    TXError error;
    int calls = 0;

    FeedRequest() {
        hostNamed(u"My App"_s);
        EXPECT_TRUE(tx::UserDefaults::standard().setValue(TXUpdatePrefAnonymousUUIDKey, u"U-1"_s).isNull());
    }
    void hostNamed(const QString &name) {
        tx::test::makeBundle(path(u"Host.app"_s), {.name = name});
        tx::setMainBundle(TXBundle(path(u"Host.app"_s)));
        tx::resetHost();
    }
    static TXUpdateFeed request(const QString &url, const QVariantMap &parameters = {},
                                const TXUpdateSystemProfilePtr &profile = {}) {
        return {url.isNull() ? QUrl() : QUrl(url), parameters, profile, {}};
    }
    void fetch(const QUrl &url, const QVariantMap &parameters = {},
               const TXUpdateSystemProfilePtr &profile = {}) {
        calls = 0;
        std::atomic<int> done{0};
        TXUpdateFeed::fetchFeedAtURL(url, parameters, profile,
                                     [&](const TXUpdateFeedPtr &f, const TXError &e) {
                                         feed = f;
                                         error = e;
                                         ++calls;
                                         ++done;
                                     });
        ASSERT_TRUE(waitUntil([&] { return done > 0; }));
    }
};

TEST_F(FeedRequest, AddressGetsThreeItemsInOrder) {
    EXPECT_EQ(request(u"http://e.org/f"_s).URLWithParameters().toString(QUrl::FullyEncoded),
              u"http://e.org/f?appName=My%20App&appVersion=1042&anonymousUUID=U-1"_s);
    EXPECT_EQ(request(u"http://e.org/f?channel=beta"_s).URLWithParameters().toString(QUrl::FullyEncoded),
              u"http://e.org/f?channel=beta&appName=My%20App&appVersion=1042&anonymousUUID=U-1"_s);
    EXPECT_EQ(request(u"http://e.org/f?"_s).URLWithParameters().toString(QUrl::FullyEncoded),
              u"http://e.org/f?&appName=My%20App&appVersion=1042&anonymousUUID=U-1"_s)
        << "an empty query is one";
    EXPECT_EQ(request(u"http://e.org/f#part"_s).URLWithParameters().toString(QUrl::FullyEncoded),
              u"http://e.org/f#part?appName=My%20App&appVersion=1042&anonymousUUID=U-1"_s)
        << "a fragment is not treated specially";
}

TEST_F(FeedRequest, AbsentAddressIsWrittenAsNullAndFailsToLoad) {
    EXPECT_EQ(request({}).URLWithParameters().toString(QUrl::FullyEncoded),
              u"(null)?appName=My%20App&appVersion=1042&anonymousUUID=U-1"_s);
    fetch({});
    EXPECT_EQ(error.localizedDescription(), u"Could not check for updates because of a network error."_s);
    EXPECT_EQ(error.underlyingError().code(), -1002) << "an address without a protocol";
}

TEST_F(FeedRequest, AmpersandInTheNameIsEscaped) {
    hostNamed(u"Salt & Pepper"_s);
    EXPECT_THAT(request(u"http://e.org/f"_s).URLWithParameters().toString(QUrl::FullyEncoded).toStdString(),
                testing::HasSubstr("appName=Salt%20%26%20Pepper&"));
}

TEST_F(FeedRequest, ParametersNeverGoIntoTheAddress) {
    const TXUpdateFeed feedWithParameters = request(u"http://e.org/f"_s, {{u"source"_s, u"menu"_s}});
    EXPECT_FALSE(feedWithParameters.URLWithParameters().toString().contains(u"menu"_s));
    EXPECT_EQ(feedWithParameters.URL(), QUrl(u"http://e.org/f"_s));
}

TEST_F(FeedRequest, IllegalCharacterOfTheHostGivesNoAddress) {
    for (const QString &name : {u"A<B>"_s, u"A\"B"_s, u"A|B"_s, u"A^B"_s, u"A`B"_s, u"A{B}"_s, u"A\\B"_s}) {
        hostNamed(name);
        EXPECT_TRUE(request(u"http://e.org/f"_s).URLWithParameters().isEmpty()) << name.toStdString();
    }
    fetch(QUrl(u"http://127.0.0.1:1/f"_s));
    EXPECT_EQ(error.underlyingError().code(), -1000);
}

TEST_F(FeedRequest, WithoutProfileAndParametersItIsAGetWithoutBody) {
    FeedServer server;
    server.expect("GET", "/feed.json", HttpReply::json("{}"));
    fetch(QUrl(server.url(u"/feed.json"_s)));
    const auto sent = server.requests().first();
    EXPECT_EQ(sent.target, QByteArray("/feed.json?appName=My%20App&appVersion=1042&anonymousUUID=U-1"));
    EXPECT_TRUE(sent.body.isEmpty());
    EXPECT_FALSE(sent.headers.contains("content-type"));
    EXPECT_TRUE(sent.headers.contains("cache-control"));
    EXPECT_TRUE(request(u"http://e.org/f"_s).requestBody().isNull());
}

TEST_F(FeedRequest, ParametersMakeItAPostWithPrettyJson) {
    FeedServer server;
    server.expect("POST", "/feed.json", HttpReply::json("{}"));
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    fetch(QUrl(server.url(u"/feed.json"_s)), {{u"source"_s, u"menu"_s},
                                              {u"tags"_s, QStringList{u"a"_s, u"b"_s}},
                                              {u"when"_s, when},
                                              {u"appName"_s, u"fake"_s},
                                              {u"appVersion"_s, u"9999"_s},
                                              {u"anonymousUUID"_s, u"fake"_s},
                                              {u"count"_s, 3},
                                              {u"on"_s, true}});
    const auto sent = server.requests().first();
    EXPECT_EQ(sent.headers.value("content-type"), QByteArray("application/json"));
    EXPECT_TRUE(sent.body.contains("\n")) << "pretty-printed";
    const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
    EXPECT_EQ(body, (QJsonObject{{u"source"_s, u"menu"_s},
                                 {u"tags"_s, QJsonArray{u"a"_s, u"b"_s}},
                                 {u"when"_s, u"2026-01-02 03:04:05 +0000"_s},
                                 {u"appName"_s, u"My App"_s},
                                 {u"appVersion"_s, u"1042"_s},
                                 {u"anonymousUUID"_s, u"U-1"_s},
                                 {u"count"_s, 3},
                                 {u"on"_s, true}}));
}

TEST_F(FeedRequest, ProfileGoesIntoTheBodyAndAParameterOverwritesIt) {
    const auto profile = std::make_shared<TXUpdateSystemProfile>(TXUpdateSystemProfile::Contents::Empty);
    profile->setOSVersion(u"12"_s);
    const auto bodyOf = [&](const QVariantMap &parameters) {
        return QJsonDocument::fromJson(request(u"http://e.org/"_s, parameters, profile).requestBody())
            .object();
    };
    EXPECT_EQ(bodyOf({})[u"systemProfile"_s].toObject(),
              QJsonObject::fromVariantMap(profile->JSONDictionary()));
    EXPECT_EQ(bodyOf({})[u"appVersion"_s], u"1042"_s);
    EXPECT_EQ(bodyOf({{u"systemProfile"_s, u"mine"_s}})[u"systemProfile"_s], u"mine"_s);
}

TEST_F(FeedRequest, ValuesThatJsonCannotHoldBecomeDescriptions) {
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const QVariantMap members =
        tx::requestMembers({}, {{u"list"_s, QVariantList{1, when}},
                                {u"good"_s, QVariantMap{{u"a"_s, QVariantList{1, u"x"_s}}}},
                                {u"map"_s, QVariantMap{{u"k"_s, when}}},
                                {u"data"_s, QByteArray("\x00\xff", 2)},
                                {u"url"_s, QUrl(u"http://e.org/a b"_s)},
                                {u"none"_s, QVariant()},
                                {u"nan"_s, std::numeric_limits<double>::quiet_NaN()}});
    EXPECT_EQ(members.value(u"list"_s), u"(1, 2026-01-02 03:04:05 +0000)"_s);
    EXPECT_EQ(members.value(u"good"_s), (QVariantMap{{u"a"_s, QVariantList{1, u"x"_s}}}));
    EXPECT_EQ(members.value(u"map"_s), u"{k = 2026-01-02 03:04:05 +0000;}"_s);
    EXPECT_EQ(members.value(u"data"_s), u"<00ff>"_s);
    EXPECT_EQ(members.value(u"url"_s), u"http://e.org/a%20b"_s);
    EXPECT_EQ(members.value(u"none"_s), u"<null>"_s);
    EXPECT_EQ(members.value(u"nan"_s), u"nan"_s);
    EXPECT_THAT(logLines(), testing::Contains(u"ERROR making json string for update info"_s));
}

TEST_F(FeedRequest, IntegersOfEveryTypeAreNumbers) {
    const std::pair<QVariant, QByteArray> cases[] = {
        {QVariant::fromValue<char>('a'), "97"},
        {QVariant::fromValue<signed char>(-7), "-7"},
        {QVariant::fromValue<unsigned char>(200), "200"},
        {QVariant::fromValue<char16_t>(u'\u20AC'), "8364"},
        {QVariant::fromValue<char32_t>(U'\U0001F600'), "128512"},
        {QVariant::fromValue<short>(-32768), "-32768"},
        {QVariant::fromValue<ushort>(65535), "65535"},
        {QVariant::fromValue<int>(-2147483647 - 1), "-2147483648"},
        {QVariant::fromValue<uint>(4294967295U), "4294967295"},
        {QVariant::fromValue<long>(-2000000000L), "-2000000000"},
        {QVariant::fromValue<ulong>(4294967295UL), "4294967295"},
        {QVariant::fromValue<qlonglong>(std::numeric_limits<qlonglong>::min()), "-9223372036854775808"},
        {QVariant::fromValue<qulonglong>(std::numeric_limits<qulonglong>::max()), "18446744073709551615"},
        {QVariant::fromValue<double>(0.5), "0.5"},
        {QVariant::fromValue<float>(0.5F), "0.5"},
        {QVariant(true), "true"},
        {QVariant(false), "false"},
    };
    for (const auto &[value, digits] : cases) {
        const QByteArray body = request(u"http://e.org/"_s, {{u"n"_s, value},
                                                             {u"list"_s, QVariantList{value}},
                                                             {u"map"_s, QVariantMap{{u"k"_s, value}}}})
                                    .requestBody();
        EXPECT_THAT(body.toStdString(), testing::HasSubstr("\n    \"n\": " + digits.toStdString() + "\n"))
            << value.typeName();
        EXPECT_THAT(body.toStdString(),
                    testing::HasSubstr("\"list\": [\n        " + digits.toStdString() + "\n    ]"))
            << value.typeName();
        EXPECT_THAT(body.toStdString(), testing::HasSubstr("\"k\": " + digits.toStdString() + "\n"))
            << value.typeName();
        EXPECT_TRUE(QJsonDocument::fromJson(body).isObject());
    }
    // Beside what JSON cannot hold they are described as numbers, too.
    EXPECT_EQ(tx::descriptionOf(QVariantList{QVariant::fromValue<char>('a'), QByteArray("x")}),
              u"(97, <78>)"_s);
}

TEST_F(FeedRequest, BodyIsWrittenAsQtWritesIt) {
    const QVariantMap parameters{
        {u"text \"\\\n\u00FC\x01"_s, u"\"quoted\" \\ \n \u20AC \x01 </a>"_s},
        {u"list"_s, QVariantList{1, u"x"_s, QVariantMap{{u"a"_s, QVariantList{true, 2.5}}},
                                 QVariant::fromValue(nullptr)}},
        {u"names"_s, QStringList{u"a"_s, u"b"_s}},
        {u"map"_s, QVariantMap{{u"b"_s, 1e300}, {u"a"_s, -1}}}};
    QVariantMap members = parameters;
    members.insert(
        {{u"appName"_s, u"My App"_s}, {u"appVersion"_s, u"1042"_s}, {u"anonymousUUID"_s, u"U-1"_s}});
    EXPECT_EQ(request(u"http://e.org/"_s, parameters).requestBody(),
              QJsonDocument(QJsonObject::fromVariantMap(members)).toJson(QJsonDocument::Indented));
    const QByteArray empty =
        request(u"http://e.org/"_s, {{u"list"_s, QVariantList()}, {u"map"_s, QVariantMap()}}).requestBody();
    EXPECT_THAT(empty.toStdString(), testing::HasSubstr("\"list\": [],\n    \"map\": {}\n"));
}

TEST_F(FeedRequest, HostWithoutAVersionIsAskedForAsNull) {
    TXUpdateHost::host()->setVersion(QString());
    EXPECT_EQ(request(u"http://e.org/f"_s).URLWithParameters().toString(QUrl::FullyEncoded),
              u"http://e.org/f?appName=My%20App&appVersion=(null)&anonymousUUID=U-1"_s);
    const QByteArray body = request(u"http://e.org/f"_s, {{u"a"_s, 1}}).requestBody();
    EXPECT_EQ(QJsonDocument::fromJson(body)[u"appVersion"_s], u"(null)"_s) << "as in the address";
    TXUpdateHost::host()->setVersion(u""_s);
    EXPECT_THAT(request(u"http://e.org/f"_s).URLWithParameters().toString().toStdString(),
                testing::HasSubstr("appVersion=&"))
        << "empty is not null";
}

/// A server that hands out files and takes no POST.
class ServerOfFiles : public FeedRequest, public testing::WithParamInterface<int> {
protected:
    const TXUpdateSystemProfilePtr profile =
        std::make_shared<TXUpdateSystemProfile>(TXUpdateSystemProfile::Contents::Empty);
    FeedServer server;
    QUrl url() const { return QUrl(server.url(u"/feed.json"_s)); }
    void refusePost() { server.expect("POST", "/feed.json", HttpReply{.status = GetParam()}); }
    QStringList notices() const { return logLines().filter(u"once more without the profile"_s); }
};

TEST_P(ServerOfFiles, GetsTheCheckOnceMoreWithoutTheProfile) {
    refusePost();
    server.expect("GET", "/feed.json", HttpReply::json(R"({"beta":[]})"));
    fetch(url(), {}, profile);
    EXPECT_TRUE(error.isNull()) << error.toString().toStdString();
    EXPECT_TRUE(feed->releaseTracks().contains(u"beta"_s));
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(server.requests().size(), 2);
    const auto [first, second] = std::pair(server.requests()[0], server.requests()[1]);
    EXPECT_FALSE(first.body.isEmpty());
    EXPECT_EQ(second.target, first.target);
    EXPECT_TRUE(second.body.isEmpty());
    EXPECT_FALSE(second.headers.contains("content-type"));
    ASSERT_EQ(notices().size(), 1);
    EXPECT_THAT(notices().first().toStdString(),
                testing::HasSubstr(" %1 "_ba.replace("%1", QByteArray::number(GetParam())).toStdString()));
}

TEST_P(ServerOfFiles, SecondRefusalEndsTheCheck) {
    refusePost();
    server.expect("GET", "/feed.json", HttpReply{.status = GetParam()});
    fetch(url(), {}, profile);
    EXPECT_EQ(error.localizedFailureReason(),
              u"An http status of %1 occurred when accessing the feed."_s.arg(GetParam()));
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_P(ServerOfFiles, RefusedParametersAreAnError) {
    for (const TXUpdateSystemProfilePtr &also : {TXUpdateSystemProfilePtr(), profile}) {
        refusePost();
        fetch(url(), {{u"channel"_s, u"beta"_s}}, also);
        EXPECT_EQ(error.localizedFailureReason(),
                  u"An http status of %1 occurred when accessing the feed."_s.arg(GetParam()))
            << "without them the answer would be another one";
    }
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(notices().isEmpty());
}

TEST_P(ServerOfFiles, IsMentionedInTheLogFromLevelFourOn) {
    for (const int level : {3, 4}) {
        refusePost();
        server.expect("GET", "/feed.json", HttpReply::json("{}"));
        const auto asked =
            tx::test::runProcess(tx::test::helpersFolder() + u"/feed_asker"_s, {url().toString()}, {},
                                 {u"TXUPDATE_LOG_LEVEL=%1"_s.arg(level)});
        EXPECT_EQ(asked.status, 0) << asked.errors.constData();
        EXPECT_EQ(asked.errors.count("once more without the profile"), level == 4 ? 1 : 0)
            << asked.errors.constData();
    }
}

INSTANTIATE_TEST_SUITE_P(Statuses, ServerOfFiles, testing::Values(405, 501));

TEST_F(FeedRequest, OtherAnswersToAProfileAreNotAskedForAgain) {
    const auto profile = std::make_shared<TXUpdateSystemProfile>(TXUpdateSystemProfile::Contents::Empty);
    for (const int status : {400, 404, 406, 500, 502, 503}) {
        FeedServer server;
        server.expect("POST", "/f", HttpReply{.status = status});
        fetch(QUrl(server.url(u"/f"_s)), {}, profile);
        EXPECT_FALSE(error.isNull()) << status;
        EXPECT_EQ(server.requests().size(), 1) << status;
    }
}

TEST_F(FeedRequest, SuccessSetsTracksUpdatesAndRecommendation) {
    FeedServer server;
    server.expect("GET", "/f", HttpReply::json(R"({"release":[
        {"type":"build","build":"1043","downloadURL":"https://e.org/3"},
        {"type":"build","build":"1044","downloadURL":"https://e.org/4"}],"beta":[]})"));
    fetch(QUrl(server.url(u"/f"_s)));
    EXPECT_TRUE(error.isNull());
    ASSERT_TRUE(feed->updates());
    EXPECT_EQ(feed->updates()->size(), 2);
    EXPECT_EQ(feed->recommendedUpdate()->version(), u"1044"_s);
    EXPECT_EQ(feed->releaseTracks().keys(), (QStringList{u"beta"_s, u"release"_s}));
    EXPECT_EQ(calls, 1);
}

TEST_F(FeedRequest, RecommendationStaysTheSameForAsLongAsTheFeedLives) {
    FeedServer server;
    server.expect("GET", "/f", HttpReply::json(R"({"release":[
        {"type":"build","build":"1043","downloadURL":"https://e.org/3"},
        {"type":"build","build":"1044","downloadURL":"https://e.org/4"}]})"));
    fetch(QUrl(server.url(u"/f"_s)));
    const TXUpdatePtr recommended = feed->recommendedUpdate();
    ASSERT_TRUE(recommended);
    recommended->ignore();
    EXPECT_FALSE(feed->releaseTracks()[u"release"_s]->recommendedUpdate()) << "the track looks again";
    EXPECT_EQ(feed->recommendedUpdate(), recommended);
}

TEST_F(FeedRequest, FeedWithoutReleaseTrackSucceedsWithoutUpdates) {
    FeedServer server;
    server.expect("GET", "/f", HttpReply::json(R"({"beta":[]})"));
    fetch(QUrl(server.url(u"/f"_s)));
    EXPECT_TRUE(error.isNull());
    EXPECT_FALSE(feed->updates().has_value());
    EXPECT_FALSE(feed->recommendedUpdate());
    EXPECT_TRUE(feed->releaseTracks().contains(u"beta"_s));
}

TEST_F(FeedRequest, InvalidFormatHasItsWords) {
    FeedServer server;
    server.expect("GET", "/f", HttpReply::json("[]"));
    fetch(QUrl(server.url(u"/f"_s)));
    EXPECT_EQ(error, TXError(u"TXUpdater"_s, 0,
                             u"The update feed could not be processed. Check the website for updates."_s,
                             u"The format of the update feed is invalid."_s));
    EXPECT_FALSE(feed->updates().has_value());
}

TEST_F(FeedRequest, OnlyTheExactContentTypeIsJson) {
    for (const QByteArray type : {"application/json; charset=utf-8", "Application/JSON", "text/json", ""}) {
        FeedServer server;
        HttpReply reply{.body = "{}"};
        if (!type.isEmpty())
            reply.headers = {{"Content-Type", type}};
        server.expect("GET", "/f", reply);
        fetch(QUrl(server.url(u"/f"_s)));
        EXPECT_EQ(error.localizedFailureReason(), u"The format of the update feed is invalid."_s)
            << type.constData();
    }
    FeedServer server;
    server.expect("GET", "/f", HttpReply{.headers = {{"content-TYPE", "application/json"}}, .body = "{}"});
    fetch(QUrl(server.url(u"/f"_s)));
    EXPECT_TRUE(error.isNull()) << "the header's name in any case";
}

TEST_F(FeedRequest, JsonOfAnotherTypeIsReportedWithWhatToDo) {
    struct Case {
        QByteArray type, body;
        QString served; ///< null: nothing is wrong with the type
    };
    for (const Case &c :
         {Case{"text/plain", " {}", u"text/plain"_s}, Case{"text/plain", "\xEF\xBB\xBF\n[]", u"text/plain"_s},
          Case{"application/json; charset=utf-8", "{}", u"application/json; charset=utf-8"_s},
          Case{"text/html", QByteArray("\xFF\xFE{\0", 4), u"text/html"_s}, Case{"", "{}", u"no type"_s},
          Case{"text/plain", "<rss/>", {}}, Case{"text/plain", "", {}},
          Case{"text/plain", "\xEF\xBB\xBF", {}}, Case{"application/json", "[]", {}}}) {
        SCOPED_TRACE(c.type.toStdString() + c.body.toStdString());
        FeedServer server;
        HttpReply reply{.body = c.body};
        if (!c.type.isEmpty())
            reply.headers = {{"Content-Type", c.type}};
        server.expect("GET", "/f", reply);
        const qsizetype before = logLines().size();
        fetch(QUrl(server.url(u"/f"_s)));
        const QString told = logLines().mid(before).join(u'\n');
        if (c.served.isNull())
            EXPECT_FALSE(told.contains(u"read as an appcast"_s)) << told.toStdString();
        else
            EXPECT_TRUE(told.contains(
                u"TXUpdate: The feed looks like JSON, but it was served as %1, so read as an "
                "appcast. Serve it as application/json, without anything after that."_s.arg(c.served)))
                << told.toStdString();
    }
}

TEST_F(FeedRequest, EveryOtherStatusIsAnError) {
    for (const int status : {201, 204, 304, 403, 404, 500, 503}) {
        FeedServer server;
        server.expect("GET", "/f",
                      HttpReply{.status = status, .headers = {{"Content-Type", "application/json"}}});
        fetch(QUrl(server.url(u"/f"_s)));
        EXPECT_EQ(error, TXError(u"TXUpdater"_s, 0,
                                 u"The update feed could not be retrieved. Check the website for updates."_s,
                                 u"An http status of %1 occurred when accessing the feed."_s.arg(status)));
    }
}

TEST_F(FeedRequest, LoadingErrorsNameTheirReason) {
    const auto reasonFor = [](const TXError &cause) {
        const TXError result = TXUpdateFeed::errorForLoading(cause);
        EXPECT_EQ(result.domain(), u"TXUpdater"_s);
        EXPECT_EQ(result.code(), 0);
        EXPECT_EQ(result.localizedDescription(),
                  u"Could not check for updates because of a network error."_s);
        EXPECT_EQ(result.localizedRecoverySuggestion(), u"Try again, or check the website for updates."_s);
        EXPECT_EQ(result.underlyingError(), cause);
        return result.localizedFailureReason();
    };
    const TXError plain(u"D"_s, 1, u"text"_s);
    EXPECT_EQ(reasonFor(TXError(u"D"_s, 1, u"text"_s, u"own reason"_s)), u"own reason"_s);
    EXPECT_EQ(reasonFor(plain.withUnderlyingError(TXError(u"E"_s, 2, u"cause"_s))),
              u"An error (cause) occurred during the download."_s);
    EXPECT_EQ(reasonFor(plain.withUnderlyingError(TXError(u"E"_s, 2))),
              u"An error (E, 2) occurred during the download."_s);
    EXPECT_EQ(reasonFor(plain), u"An error occurred during the download."_s);
}

TEST_F(FeedRequest, TextsComeFromTheHostsTable) {
    qputenv("LC_ALL", "de_DE.UTF-8");
    tx::test::writeFile(path(u"Host.app/Contents/Resources/de.lproj/Localizable.strings"_s),
                        "\"The format of the update feed is invalid.\" = \"Ung\xC3\xBCltig\";");
    EXPECT_EQ(TXUpdateFeed::errorForInvalidFormat().localizedFailureReason(), u"Ung\u00FCltig"_s);
}

TEST_F(FeedRequest, RefusedConnectionIsALoadingError) {
    int port = 0;
    { port = FeedServer().port(); }
    fetch(QUrl(u"http://127.0.0.1:%1/f"_s.arg(port)));
    EXPECT_EQ(error.localizedDescription(), u"Could not check for updates because of a network error."_s);
    EXPECT_EQ(error.underlyingError().domain(), u"NSURLErrorDomain"_s);
    EXPECT_EQ(error.underlyingError().code(), -1004);
    EXPECT_THAT(error.localizedFailureReason().toStdString(), testing::HasSubstr("onnection refused"));
}

/// Notes the request and answers nothing.
class RecordingLoader : public tx::UrlLoader {
public:
    RecordingLoader()
        : m_before(tx::services().urlLoader) {
        tx::services().urlLoader = this;
    }
    ~RecordingLoader() override { tx::services().urlLoader = m_before; }
    Q_DISABLE_COPY_MOVE(RecordingLoader)
    void load(const tx::UrlRequest &r, tx::UrlLoadHandler) override { request = r; }
    std::unique_ptr<tx::UrlDownload> startDownload(const tx::UrlRequest &,
                                                   tx::UrlDownloadDelegate &) override {
        return nullptr;
    }
    void stop() override {}
    tx::UrlRequest request;

private:
    tx::UrlLoader *m_before;
};

TEST_F(FeedRequest, HasATimeOutAndASizeLimit) {
    RecordingLoader loader;
    TXUpdateFeed::fetchFeedAtURL(QUrl(u"http://e.org/f"_s), {}, {}, {});
    EXPECT_EQ(loader.request.timeout, std::chrono::seconds(30));
    EXPECT_EQ(loader.request.timeLimit, std::chrono::minutes(5));
    EXPECT_EQ(loader.request.sizeLimit, 16LL << 20);
    EXPECT_EQ(loader.request.method, QByteArray("GET"));
}

TEST_F(FeedRequest, FeedOutsideASharedPointerIsFetchedToo) {
    FeedServer server;
    server.always([](const tx::test::HttpRequest &) {
        return HttpReply::json(
            R"({"beta":[{"type":"build","build":"1043","downloadURL":"https://e.org/a.zip"}]})");
    });
    std::atomic<int> handled{0};
    TXUpdateFeedPtr received;
    const TXUpdateFeed::CompletionHandler handler = [&](const TXUpdateFeedPtr &f, const TXError &e) {
        EXPECT_TRUE(e.isNull());
        tx::postToMain([&, f] {
            received = f;
            ++handled;
        });
    };
    const QUrl url(server.url(u"/feed"_s));
    {
        TXUpdateFeed onTheStack(url, {}, nullptr, handler);
        onTheStack.fetch();
        ASSERT_TRUE(waitUntil([&] { return handled == 1; }));
        EXPECT_EQ(onTheStack.releaseTracks().keys(), QStringList{u"beta"_s});
        EXPECT_EQ(received->releaseTracks(), onTheStack.releaseTracks());
    }
    EXPECT_EQ(received->URL(), url) << "lives on without it";
    TXUpdateFeed(url, {}, nullptr, handler).fetch();
    ASSERT_TRUE(waitUntil([&] { return handled == 2; })) << "also when it goes at once";
    EXPECT_EQ(received->releaseTracks().keys(), QStringList{u"beta"_s});
    const auto shared = std::make_shared<TXUpdateFeed>(url, QVariantMap(), nullptr, handler);
    shared->fetch();
    shared->fetch();
    ASSERT_TRUE(waitUntil([&] { return handled == 3; }));
    EXPECT_EQ(received, shared) << "itself when it can be";
    tx::test::drainEvents();
    EXPECT_EQ(handled, 3);
    EXPECT_EQ(server.requests().size(), 3) << "an object fetches once";
}

TEST_F(FeedRequest, InsecureFeedIsWarnedOfOnceAndLoopbackNever) {
    RecordingLoader loader;
    const auto warnings = [this] { return logLines().filter(u"is not secure"_s); };
    for (const char *url :
         {"https://e.org/f", "http://localhost/f", "http://LOCALHOST:8000/f", "http://a.localhost/f",
          "http://127.0.0.1/f", "http://127.1.2.3:80/f", "http://[::1]:8000/f"})
        TXUpdateFeed::fetchFeedAtURL(QUrl(QString::fromLatin1(url)), {}, {}, {});
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join(u'\n').toStdString();
    for (int i = 0; i < 3; ++i)
        TXUpdateFeed::fetchFeedAtURL(QUrl(u"http://user:secret@e.org/f?key=secret"_s), {}, {}, {});
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_THAT(warnings().first().toStdString(), testing::HasSubstr("http://e.org/f"));
    EXPECT_THAT(warnings().first().toStdString(), testing::Not(testing::HasSubstr("secret")));
}

class InsecureFeed : public tx::test::FrameworkTest, public testing::WithParamInterface<const char *> {};

TEST_P(InsecureFeed, IsWarnedOf) {
    RecordingLoader loader;
    TXUpdateFeed::fetchFeedAtURL(QUrl(QString::fromLatin1(GetParam())), {}, {}, {});
    EXPECT_EQ(logLines().filter(u"is not secure"_s).size(), 1);
}

// Names and addresses that only look like this machine.
INSTANTIATE_TEST_SUITE_P(Hosts, InsecureFeed,
                         testing::Values("http://localhost.e.org/f", "http://127.0.0.1.e.org/f",
                                         "http://notlocalhost/f", "http://128.0.0.1/f", "http://[::2]/f",
                                         "http://192.168.0.1/f", "HTTP://E.ORG/f"));

TEST_F(FeedRequest, FeedLivesUntilItsHandlerWasCalled) {
    FeedServer server;
    server.expect("GET", "/f", HttpReply::json("{}"));
    std::atomic<bool> done{false};
    std::weak_ptr<TXUpdateFeed> weak;
    {
        const auto own = std::make_shared<TXUpdateFeed>(
            QUrl(server.url(u"/f"_s)), QVariantMap(), nullptr,
            [&done](const TXUpdateFeedPtr &f, const TXError &) { done = f != nullptr; });
        weak = own;
        own->fetch();
    }
    EXPECT_FALSE(weak.expired());
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    ASSERT_TRUE(waitUntil([&] { return weak.expired(); }));
}

} // namespace
