/*
 * Turns an account, a method name and parameters into one HTTPS POST, and its reply into nothing
 * or a reason for failure. callMethod checks the account, builds address and body from it, and
 * passes what failureIn makes of the reply to the caller's completion. One key pattern serves
 * twice: it decides whether the account is usable and yields the data centre for the host name.
 */
#include "morva/welcome/MailingListClient.h"

#include "platform/net/HttpsClient.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

const QRegularExpression& keyShape() {
    // Capture 1 is the data centre: a key ending in "-us07" gives "us07".
    static const QRegularExpression shape(QStringLiteral("^[0-9A-Fa-f]{32}-(us[0-9]{2})$"));
    return shape;
}

} // namespace

MailingListClient::MailingListClient(MailingListAccount account, std::chrono::milliseconds timeLimit)
    : m_account(std::move(account)), m_timeLimit(timeLimit) {}

QString MailingListClient::accountProblem() const {
    if (m_account.apiKey.isEmpty() || m_account.listID.isEmpty() || m_account.apiHost.isEmpty())
        return QStringLiteral("The mailing list is not set up in this copy (its key, list or host setting is "
                              "empty).");
    if (!keyShape().match(m_account.apiKey).hasMatch())
        return QStringLiteral("The mailing list's key setting does not have the service's form.");
    return {};
}

QUrl MailingListClient::methodUrl(const QString& method) const {
    // For a key that does not match, the capture is empty and "{dc}" would simply vanish from the
    // host, hence the need for an account without a problem.
    const QString dataCentre = keyShape().match(m_account.apiKey).captured(1);
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // The authority, not just the host, is set, so the host setting may carry a port; a setting
    // without "{dc}" is used as it stands.
    url.setAuthority(QString(m_account.apiHost).replace(QStringLiteral("{dc}"), dataCentre));
    url.setPath(QStringLiteral("/1.3/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("method"), method);
    url.setQuery(query);
    return url;
}

QByteArray MailingListClient::requestBody(QJsonObject parameters) const {
    // The parameters are a copy, so the key does not reach the caller's object.
    parameters.insert(QStringLiteral("apikey"), m_account.apiKey);
    // Encoding the whole JSON turns "&" and "=" inside values into %26 and %3D, so they cannot
    // split the form body.
    return QUrl::toPercentEncoding(
        QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact)));
}

void MailingListClient::callMethod(const QString& method, const QJsonObject& parameters, Completion done) {
    // On this path done runs before callMethod returns.
    if (const QString problem = accountProblem(); !problem.isEmpty()) {
        done(problem);
        return;
    }
    net::HttpsRequest request{.url = methodUrl(method).toString(QUrl::FullyEncoded).toStdString(),
                              .body = requestBody(parameters).toStdString(),
                              .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                              .timeLimit = m_timeLimit};
    net::post(std::move(request), m_alive,
              [done = std::move(done)](const net::HttpsReply& reply) { done(failureIn(reply)); });
}

std::optional<QString> MailingListClient::failureIn(const net::HttpsReply& reply) {
    // Comes before the body: a reply that carries an error fails even when its body is "{}".
    if (reply.error) return QString::fromStdString(*reply.error);
    QJsonParseError parseError;
    const QJsonDocument answer = QJsonDocument::fromJson(QByteArray::fromStdString(reply.body), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("The service's answer could not be read (%1).").arg(parseError.errorString());
    if (!answer.isObject()) return QStringLiteral("The service's answer could not be read (not an object).");
    const QJsonValue error = answer.object().value(QStringLiteral("error"));
    // A missing, null or empty error means success. A number does not, not even 0.
    if (error.isUndefined() || error.isNull() || (error.isString() && error.toString().isEmpty())) return {};
    // An error of another kind is given as JSON text, 104 as {"error":104}, so the reason is not
    // empty.
    return error.isString()
               ? error.toString()
               : QString::fromUtf8(
                     QJsonDocument(QJsonObject{{"error", error}}).toJson(QJsonDocument::Compact));
}
