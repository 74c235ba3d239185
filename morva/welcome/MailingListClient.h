// The mailing-list service's web interface (version 1.3): a method call is an HTTPS POST to the
// API host of the data centre that the key names, whose body is the percent-encoded JSON of the
// parameters with the key added. The key is the deployment's setting, never built in and never
// logged; it travels only in the body.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace net {
struct HttpsReply;
}

struct MailingListAccount {
    QString apiKey; // 32 hexadecimal digits, a dash and the data centre ("us" and two digits)
    QString listID;
    QString apiHost; // the API host name, where "{dc}" stands for the key's data centre
};

// Owned by the window that subscribes; main thread only. Answers for calls made by a client that
// is gone are dropped.
class MailingListClient {
public:
    using Completion = std::function<void(const std::optional<QString>& error)>;

    explicit MailingListClient(MailingListAccount account,
                               std::chrono::milliseconds timeLimit = std::chrono::seconds(10));

    const MailingListAccount& account() const { return m_account; }
    // Why no call can be made with this account, as a sentence for the user; empty when it can.
    QString accountProblem() const;
    // Only for an account without a problem.
    QUrl methodUrl(const QString& method) const;
    QByteArray requestBody(QJsonObject parameters) const;

    // Calls the method; done gets nothing on success or the reason of the failure, on the main queue.
    void callMethod(const QString& method, const QJsonObject& parameters, Completion done);

    // The service took the call only when it answered 2xx with a JSON object whose "error" is
    // absent or empty; otherwise the reason.
    static std::optional<QString> failureIn(const net::HttpsReply& reply);

private:
    MailingListAccount m_account;
    std::chrono::milliseconds m_timeLimit;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
