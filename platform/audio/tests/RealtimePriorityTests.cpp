#include "platform/audio/RealtimePriority.h"

#include <gtest/gtest.h>

#include <dbus/dbus.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <signal.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// A private message bus of the test's own, which the process takes for the system bus (the bus
// library reads where that is once per process), with a stand-in for the real-time broker on it
// that grants or refuses as the test says.
class PrivateSystemBus {
public:
    PrivateSystemBus() {
        FILE* daemon = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (!daemon) return;
        char address[512] = {};
        long pid = 0;
        // Both fields must parse before either is kept, so a daemon that did not start leaves
        // m_daemon at 0 and started() false. The width 511 leaves room for the closing null in the
        // 512 bytes.
        if (std::fscanf(daemon, "%511s %ld", address, &pid) == 2) {
            m_address = address;
            m_daemon = static_cast<pid_t>(pid);
        }
        pclose(daemon);
        if (const char* current = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) m_saved = current;
        setenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.c_str(), 1);
    }
    ~PrivateSystemBus() {
        // The broker leaves while its bus is still up; only then is the daemon ended and the
        // variable put back.
        m_stop.store(true);
        if (m_broker.joinable()) m_broker.join();
        if (m_daemon > 0) kill(m_daemon, SIGTERM);
        if (m_saved)
            setenv("DBUS_SYSTEM_BUS_ADDRESS", m_saved->c_str(), 1);
        else
            unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    bool started() const { return m_daemon > 0; }

    // Puts the broker on the bus; false when it could not take the broker's name.
    bool startBroker() {
        std::atomic<int> ready{0};
        // `ready` lives on the caller's stack. That holds because the thread stores to it just
        // once, on either path, and startBroker() does not return before it has seen that store.
        m_broker = std::thread([this, &ready] {
            DBusConnection* bus = dbus_connection_open_private(m_address.c_str(), nullptr);
            if (!bus || !dbus_bus_register(bus, nullptr) ||
                dbus_bus_request_name(bus, "org.freedesktop.RealtimeKit1", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                                      nullptr) != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
                ready.store(-1);
                return;
            }
            ready.store(1);
            // The 20 ms limit bounds how long a stop can go unnoticed on a quiet bus. A lost
            // connection makes the call return false and ends the loop too.
            while (!m_stop.load() && dbus_connection_read_write(bus, 20))
                while (DBusMessage* message = dbus_connection_pop_message(bus)) {
                    answer(bus, message);
                    dbus_message_unref(message);
                }
            dbus_connection_close(bus);
            dbus_connection_unref(bus);
        });
        while (ready.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ready.load() == 1;
    }

    std::atomic<bool> grant{true};
    std::atomic<uint64_t> askedThread{0};
    std::atomic<uint32_t> askedPriority{0};

private:
    void answer(DBusConnection* bus, DBusMessage* message) {
        if (!dbus_message_is_method_call(message, "org.freedesktop.RealtimeKit1", "MakeThreadRealtime"))
            return;
        dbus_uint64_t thread = 0;
        dbus_uint32_t priority = 0;
        if (dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_UINT32, &priority,
                                  DBUS_TYPE_INVALID)) {
            askedThread.store(thread);
            askedPriority.store(priority);
        }
        DBusMessage* reply = grant.load()
                                 ? dbus_message_new_method_return(message)
                                 : dbus_message_new_error(message, DBUS_ERROR_ACCESS_DENIED, "refused");
        // Whatever cannot be written at once stays queued and goes out with the loop's next
        // read_write.
        dbus_connection_send(bus, reply, nullptr);
        dbus_message_unref(reply);
    }

    std::string m_address;
    pid_t m_daemon = 0;
    std::optional<std::string> m_saved;
    std::atomic<bool> m_stop{false};
    std::thread m_broker;
};

constexpr std::chrono::milliseconds kTimeLimit(2000);

} // namespace

TEST(RealtimeKit, TheBrokerIsAskedForTheThreadAndItsAnswerIsTaken) {
    PrivateSystemBus bus;
    if (!bus.started()) GTEST_SKIP() << "no private message bus (dbus-daemon) could be started";
    EXPECT_FALSE(audio::askRealtimeKit(gettid(), 7, kTimeLimit)); // nobody owns the broker's name
    ASSERT_TRUE(bus.startBroker());
    for (const bool grant : {true, false}) {
        bus.grant.store(grant);
        // Cleared so that the refused round cannot pass on the thread id left by the granted one.
        // The broker stores what it was asked before it replies, so the values are there once the
        // answer is.
        bus.askedThread.store(0);
        EXPECT_EQ(audio::askRealtimeKit(gettid(), 7, kTimeLimit), grant);
        EXPECT_EQ(bus.askedThread.load(), static_cast<uint64_t>(gettid()));
        EXPECT_EQ(bus.askedPriority.load(), 7u);
    }
}
