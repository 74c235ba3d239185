/*
 * Checks the mailing-list client without a network: which accounts may call, what address and body
 * a call gets, and how a reply is judged. The methods under test are called directly with
 * hand-made accounts and replies, so nothing is sent. Two tests walk a table of cases, with the
 * case's name in the trace of a failure.
 */
#include "morva/welcome/MailingListClient.h"

#include "platform/net/HttpsClient.h"

#include <gtest/gtest.h>

namespace {

// Well formed, with digits in both letter cases. The faulty keys below are each made from it by a
// single change.
const QString kTestKey = QStringLiteral("0123456789abcdef0123456789ABCDEF-us12");

// Fills in a list and a host, so that the key alone decides whether the account is usable.
MailingListAccount account(const QString& key) {
    return {.apiKey = key,
            .listID = QStringLiteral("a1b2c3d4e5"),
            .apiHost = QStringLiteral("{dc}.api.list.example")};
}

TEST(MailingListClient, OnlyACompleteAccountWithAWellFormedKeyMayCall) {
    struct Case {
        const char* name;
        MailingListAccount account;
        bool usable;
    };
    // mid(1) drops the first digit and leaves 31, chopped(1) turns "us12" into "us1", and the last
    // case adds text after a complete key, which the pattern's end anchor refuses.
    const Case cases[] = {
        {"well formed", account(kTestKey), true},
        {"no key", account({}), false},
        {"no list", {kTestKey, {}, QStringLiteral("{dc}.api.list.example")}, false},
        {"no host", {kTestKey, QStringLiteral("a1b2c3d4e5"), {}}, false},
        {"31 digits", account(kTestKey.mid(1)), false},
        {"not hexadecimal", account(QString(kTestKey).replace(0, 1, QStringLiteral("g"))), false},
        {"other region", account(QString(kTestKey).replace(QStringLiteral("-us"), QStringLiteral("-eu"))),
         false},
        {"one-digit centre", account(kTestKey.chopped(1)), false},
        {"host smuggled in the centre", account(kTestKey + QStringLiteral(".evil.example/")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString problem = MailingListClient(c.account).accountProblem();
        EXPECT_EQ(problem.isEmpty(), c.usable) << problem.toStdString();
        // The problem is a sentence for the user, so it must not quote the key; the first eight
        // digits stand for the whole.
        EXPECT_FALSE(problem.contains(kTestKey.left(8)));
    }
}

TEST(MailingListClient, CallGoesToTheKeysDataCentreWithTheKeyOnlyInTheBody) {
    const MailingListClient client(account(kTestKey));
    const QUrl url = client.methodUrl(QStringLiteral("listSubscribe"));
    // "us12" from the key has taken the place of "{dc}", and the rest of the key is not in the
    // address.
    EXPECT_EQ(url.toString(QUrl::FullyEncoded), "https://us12.api.list.example/1.3/?method=listSubscribe");
    // The value holds both characters that separate fields in a form body, so an unencoded one
    // would show.
    const QByteArray body = client.requestBody({{QStringLiteral("id"), QStringLiteral("a&b=c")}});
    EXPECT_FALSE(body.contains('&'));
    EXPECT_FALSE(body.contains('='));
    // The exact text can be compared because QJsonObject keeps its keys sorted: "apikey" comes
    // before "id".
    EXPECT_EQ(QUrl::fromPercentEncoding(body),
              QStringLiteral(R"({"apikey":"%1","id":"a&b=c"})").arg(kTestKey));
}

TEST(MailingListClient, OnlyA2xxJsonObjectWithoutErrorIsSuccess) {
    struct Case {
        const char* name;
        net::HttpsReply reply;
        std::optional<QString> failure; // "*" for any reason
    };
    // Leaves the reply's error unset, so the verdict depends on the body alone.
    const auto ok = [](std::string body) { return net::HttpsReply{.status = 200, .body = std::move(body)}; };
    const Case cases[] = {
        {"refusal", ok(R"({"error":"x"})"), QStringLiteral("x")},
        {"empty object", ok("{}"), std::nullopt},
        {"empty error", ok(R"({"error":"","code":0})"), std::nullopt},
        {"answer true", ok("true"), QStringLiteral("*")},
        {"array", ok("[1]"), QStringLiteral("*")},
        {"not JSON", ok("<html>Service Unavailable</html>"), QStringLiteral("*")},
        {"error of another kind", ok(R"({"error":104})"), QStringLiteral("*")},
        {"server error",
         {.error = std::string("The server answered with status 500."), .status = 500, .body = "{}"},
         QStringLiteral("The server answered with status 500.")},
    };
    // The last case has the body "{}", which would pass by itself; its error must win.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failure = MailingListClient::failureIn(c.reply);
        // Must stop the test on a mismatch, since the expected reason is dereferenced below
        // whenever there is a failure.
        ASSERT_EQ(failure.has_value(), c.failure.has_value());
        if (failure) {
            EXPECT_FALSE(failure->isEmpty());
            if (*c.failure != "*") {
                EXPECT_EQ(*failure, *c.failure);
            }
        }
    }
}

} // namespace
