/*
 * Runs the HTTPS client against a loopback server and checks both what arrives there and what
 * comes back. The extra certificate file is global to the process, so the fixture sets it before
 * each test and clears it afterwards. Most tests use postAndPump(), which posts and then runs the
 * main queue until the completion has stored the reply. A test scripts the server's reply before
 * posting; the recorded requests and the connection count then show what really went over the
 * wire.
 */
#include "platform/net/HttpsClient.h"

#include "platform/dispatch/Dispatch.h"
#include "testsupport/LoopbackHttpsServer.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

class HttpsClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(server.startError(), "");
        // The tests pump the main queue from this thread, and isMainThread() has to recognise it.
        dispatch::setMainThread();
        net::setExtraCertificateAuthorityFile(server.certificateFile());
    }
    void TearDown() override { net::setExtraCertificateAuthorityFile(""); }

    // Posts through the asynchronous road and waits on the main queue for the answer.
    net::HttpsReply postAndPump(net::HttpsRequest request) {
        std::optional<net::HttpsReply> reply;
        net::post(std::move(request), owner, [&](const net::HttpsReply& answer) {
            answeredOnMainThread = dispatch::isMainThread();
            reply = answer;
        });
        EXPECT_TRUE(dispatch::pumpMainQueueUntil([&] { return reply.has_value(); }));
        // An empty reply has no error and would pass for a success, so after a wait that ran out
        // it is the failed expectation above that marks the test.
        return reply.value_or(net::HttpsReply{});
    }

    testsupport::LoopbackHttpsServer server;
    // post() holds this only weakly, so the fixture must keep it alive for an answer to arrive.
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    bool answeredOnMainThread = false;
};

TEST_F(HttpsClientTest, PostArrivesAsSentAndAnswersOnTheMainQueue) {
    server.setReply({.status = 201, .body = R"({"ok":true})"});
    // Built with a length, because a plain C string would end at the first zero byte. The nine
    // bytes are the six of "a=1&b=", then 0x00, 0xff and the literal's own closing zero; the line
    // end makes eleven.
    const std::string body = std::string("a=1&b=\x00\xff", 9) + "\r\n";
    const auto reply = postAndPump({.url = server.url("/1.3/?method=listSubscribe"),
                                    .body = body,
                                    .headers = {{"Content-Type", "text/plain"}, {"X-Morva", "yes"}}});

    EXPECT_TRUE(reply.succeeded()) << reply.error.value_or("");
    EXPECT_EQ(reply.status, 201);
    EXPECT_EQ(reply.body, R"({"ok":true})");
    EXPECT_EQ(reply.contentType, "application/json");
    EXPECT_TRUE(answeredOnMainThread);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/1.3/?method=listSubscribe");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[0].header("Content-Type"), "text/plain");
    EXPECT_EQ(requests[0].header("X-Morva"), "yes");
}

TEST_F(HttpsClientTest, FailuresAreErrorsOnTheMainQueue) {
    struct Case {
        const char* name;
        testsupport::ScriptedReply reply;
        bool trustServer;
        long status;
        const char* errorMentions;
        // Only the time-limit case races a clock; the others keep the request's own limit, far
        // beyond what a loopback handshake takes on a loaded machine.
        std::chrono::milliseconds timeLimit = net::HttpsRequest{}.timeLimit;
    };
    // In the time-limit case the server waits 3 s against a limit of 300 ms. Status 0 marks the
    // cases where no response was received.
    const Case cases[] = {
        {"server error", {.status = 500, .body = "boom"}, true, 500, "500"},
        {"not found", {.status = 404}, true, 404, "404"},
        {"time limit", {.delay = 3s}, true, 0, "timed out", 300ms},
        {"untrusted certificate", {}, false, 0, "certificate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply(c.reply);
        // Without the extra file the server's certificate has no known authority, so the handshake
        // fails before any status arrives.
        net::setExtraCertificateAuthorityFile(c.trustServer ? server.certificateFile() : "");
        // Cleared each round, or a true left by the previous case would hide an answer on the
        // wrong thread.
        answeredOnMainThread = false;
        const auto reply = postAndPump({.url = server.url(), .body = "x", .timeLimit = c.timeLimit});
        EXPECT_FALSE(reply.succeeded());
        EXPECT_NE(reply.error.value_or("").find(c.errorMentions), std::string::npos) << *reply.error;
        EXPECT_EQ(reply.status, c.status);
        EXPECT_TRUE(answeredOnMainThread);
    }
}

TEST_F(HttpsClientTest, ReplyBeyondTheSizeLimitFailsAndIsNotKept) {
    // Exactly 1,048,576 bytes are still accepted; the next reply is one byte longer and fails.
    server.setReply({.body = std::string(net::kMaxReplyBytes, 'a')});
    EXPECT_TRUE(postAndPump({.url = server.url(), .body = "x"}).succeeded());

    server.setReply({.body = std::string(net::kMaxReplyBytes + 1, 'a')});
    const auto reply = postAndPump({.url = server.url(), .body = "x"});
    EXPECT_FALSE(reply.succeeded());
    EXPECT_NE(reply.error.value_or("").find("larger than 1 MiB"), std::string::npos) << *reply.error;
    // The part received before the limit is dropped, not handed over as a shortened body.
    EXPECT_TRUE(reply.body.empty());
}

TEST_F(HttpsClientTest, PlainHttpIsRefusedWithoutConnecting) {
    for (const std::string& url :
         {std::string("http://127.0.0.1:" + std::to_string(server.port()) + "/"),
          "ftp://127.0.0.1:" + std::to_string(server.port()) + "/", std::string("not a url")}) {
        SCOPED_TRACE(url);
        const auto reply = postAndPump({.url = url, .body = "secret"});
        EXPECT_FALSE(reply.succeeded());
        EXPECT_TRUE(answeredOnMainThread);
    }
    // The refusal comes before any connection, so the body was not sent.
    EXPECT_EQ(server.connectionCount(), 0u);
}

TEST_F(HttpsClientTest, RedirectToPlainHttpIsNotFollowed) {
    const std::string plain = "http://127.0.0.1:" + std::to_string(server.port()) + "/plain";
    // A 307 keeps the method and body, so following it would repeat the POST unencrypted. The
    // target is this same server, where such an attempt would show as a second connection.
    server.setReply({.status = 307, .body = "", .headers = {{"Location", plain}}});
    const auto reply = postAndPump({.url = server.url("/start"), .body = "x"});
    EXPECT_FALSE(reply.succeeded());
    EXPECT_EQ(server.connectionCount(), 1u);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/start");
}

TEST_F(HttpsClientTest, AnswerIsDroppedWhenItsOwnerIsGone) {
    server.setReply({.delay = 200ms});
    bool called = false;
    // The shared pointer becomes a weak one in the call, so the reset below drops the last
    // reference.
    net::post({.url = server.url(), .body = "x"}, owner, [&](const net::HttpsReply&) { called = true; });
    owner.reset();
    // Pumps for 1 s, five times the server's delay, so that an unwanted answer has time to show
    // up.
    EXPECT_FALSE(dispatch::pumpMainQueueUntil([&] { return called; }, 1s));
}

} // namespace
