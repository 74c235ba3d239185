// Delivers a low rating and its message to the maker's feedback endpoint over HTTPS. Whoever asks
// learns on the main queue whether the endpoint took it (a 2xx answer), so a rating that could not
// be delivered can go another way and is never lost.
#pragma once

#include <QString>

#include <functional>
#include <memory>

struct FeedbackReport {
    int rating = 0;
    QString message;
    QString application; // name and version
    QString systemVersion;
};

// One per process; main thread only.
class FeedbackSubmitter {
public:
    static FeedbackSubmitter& sharedSubmitter();

    // Posts the report as JSON to endpointURL; delivered(true) only after a 2xx answer. An empty or
    // non-https endpoint delivers nothing. The answer comes on the main queue.
    void submitFeedback(const QString& endpointURL, const FeedbackReport& report,
                        std::function<void(bool delivered)> delivered);

private:
    FeedbackSubmitter() = default;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
