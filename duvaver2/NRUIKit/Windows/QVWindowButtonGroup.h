#pragma once
// A shared group of window buttons that shows rollover together: it counts how many of its buttons
// hold the pointer and posts kQVWindowButtonGroupDidUpdateRolloverStateNotification (object: the
// group) on the default notification centre at every change of that count. Groups are registered
// by identifier for the life of the process; callers keep plain pointers. Main thread only.

#include <QString>

#include <cstdint>

inline constexpr char kQVWindowButtonGroupDidUpdateRolloverStateNotification[] =
    "QVWindowButtonGroupDidUpdateRolloverStateNotification";
inline constexpr char kDefaultWindowButtonGroupIdentifier[] = "org.morva.NRUIKit.defaultWindowButtonGroup";

class QVWindowButtonGroup {
public:
    // The group for the identifier (the default one for an empty identifier), made on first request.
    static QVWindowButtonGroup& groupWithIdentifier(const QString& identifier);

    explicit QVWindowButtonGroup(QString identifier) : m_identifier(std::move(identifier)) {}
    QVWindowButtonGroup(const QVWindowButtonGroup&) = delete;
    QVWindowButtonGroup& operator=(const QVWindowButtonGroup&) = delete;

    const QString& identifier() const { return m_identifier; }
    int64_t numberOfCaptures() const { return m_numberOfCaptures; }
    // Ignores negative counts and the current one; any other count is stored and announced.
    void setNumberOfCaptures(int64_t count);
    void didCaptureMousePointer() { setNumberOfCaptures(m_numberOfCaptures + 1); }
    void didReleaseMousePointer() { setNumberOfCaptures(m_numberOfCaptures - 1); }
    void resetMouseCaptures() { setNumberOfCaptures(0); }
    bool shouldDisplayRollOver() const { return m_numberOfCaptures > 0; }

private:
    QString m_identifier;
    int64_t m_numberOfCaptures = 0;
};
