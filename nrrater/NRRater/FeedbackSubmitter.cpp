/*
 * Turns a report into one compact JSON object, posts it, and boils the reply down to a single yes
 * or no for the caller's callback. The callback is called without a check, so it must hold a
 * function.
 */
#include "nrrater/NRRater/FeedbackSubmitter.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/net/HttpsClient.h"

#include <QJsonDocument>
#include <QJsonObject>

FeedbackSubmitter& FeedbackSubmitter::sharedSubmitter() {
    static FeedbackSubmitter submitter;
    return submitter;
}

void FeedbackSubmitter::submitFeedback(const QString& endpointURL, const FeedbackReport& report,
                                       std::function<void(bool delivered)> delivered) {
    if (endpointURL.isEmpty()) {
        // Queued instead of called here, so the callback can't run before submitFeedback has
        // returned; a caller sees the same asynchronous order as with a real post.
        dispatch::mainQueue()->async([delivered = std::move(delivered)] { delivered(false); });
        return;
    }
    const QJsonObject fields{{QStringLiteral("rating"), report.rating},
                             {QStringLiteral("message"), report.message},
                             {QStringLiteral("app"), report.application},
                             {QStringLiteral("system"), report.systemVersion}};
    net::HttpsRequest request{.url = endpointURL.toStdString(),
                              .body = QJsonDocument(fields).toJson(QJsonDocument::Compact).toStdString(),
                              .headers = {{"Content-Type", "application/json; charset=utf-8"}}};
    net::post(std::move(request), m_alive, [delivered = std::move(delivered)](const net::HttpsReply& reply) {
        delivered(reply.succeeded());
    });
}
