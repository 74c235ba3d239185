// The real program as a user drives it, on the run's virtual X server and private sound server:
// open a WAVE file, play and stop, drag a range, cut and undo, save as a Morva document through the
// dialog, quit; and the window manager's close request. What the program wrote is then read back
// through the engine. Every wait is on something observable from outside (window titles, the
// sound server's streams, the exit status), and every wait is bounded.
#include "morva/tests/RunningProgram.h"
#include "morva/tests/SavedBundle.h"
#include "platform/audio/tests/PrivateSoundServer.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/PrivateDisplay.h"
#include "testsupport/TempDir.h"
#include "vesk/document/WaveDocument.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace programtest;

namespace {

constexpr int kRate = 44100;
constexpr int64_t kFrames = 10 * kRate;
// A row through the middle of the first channel of the waveform, as a share of the window's height.
constexpr double kWaveformRow = 0.42;

// Interleaved 16-bit stereo noise: no stretch of it repeats, so where a cut was is visible.
std::vector<int16_t> noiseSamples() {
    std::mt19937 generator(55);
    std::uniform_int_distribution<int> level(-12000, 12000);
    std::vector<int16_t> samples(size_t(kFrames) * 2);
    for (int16_t& sample : samples)
        sample = int16_t(level(generator));
    return samples;
}

void writeWave(const std::string& path, const std::vector<int16_t>& samples) {
    const auto le = [](std::ofstream& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(char((value >> (8 * i)) & 0xff));
    };
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::ofstream out(path, std::ios::binary);
    out << "RIFF";
    le(out, 36 + dataBytes, 4);
    out << "WAVEfmt ";
    le(out, 16, 4);
    le(out, 1, 2); // PCM
    le(out, 2, 2);
    le(out, kRate, 4);
    le(out, kRate * 4, 4);
    le(out, 4, 2);
    le(out, 16, 2);
    out << "data";
    le(out, dataBytes, 4);
    for (int16_t sample : samples)
        le(out, uint16_t(sample), 2);
}

// The window manager's part: asks a window to close as its close button does, with WM_DELETE_WINDOW
// in a WM_PROTOCOLS client message.
class WindowManager {
public:
    WindowManager() : m_connection(xcb_connect(nullptr, nullptr)) {
        m_protocols = internAtom(m_connection, "WM_PROTOCOLS");
        m_deleteWindow = internAtom(m_connection, "WM_DELETE_WINDOW");
    }
    ~WindowManager() { xcb_disconnect(m_connection); }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool connected() const { return xcb_connection_has_error(m_connection) == 0; }
    // Returns once the server has delivered the request: a busy server that finds a client gone
    // before it read the client's last requests drops them. A window that has gone already is no
    // fault.
    void askToClose(xcb_window_t window) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = m_protocols;
        message.data.data32[0] = m_deleteWindow;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_generic_error_t* error = xcb_request_check(
            m_connection, xcb_send_event_checked(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                 reinterpret_cast<const char*>(&message)));
        if (error && error->error_code != XCB_WINDOW)
            ADD_FAILURE() << "the server refused the close request, error " << int(error->error_code);
        std::free(error);
    }
    xcb_atom_t deleteWindowAtom() const { return m_deleteWindow; }

private:
    xcb_connection_t* m_connection;
    xcb_atom_t m_protocols = XCB_NONE, m_deleteWindow = XCB_NONE;
};

void askToClose(const std::string& window) {
    WindowManager manager;
    ASSERT_TRUE(manager.connected());
    manager.askToClose(xcb_window_t(std::stoul(window)));
}

using morva::test::playsIntoTheServer;
using morva::test::soundServerPid;

std::vector<int16_t> revisionSamples(const vesk::WaveDocument& document,
                                     vesk::WaveDocumentRevisionID revision) {
    vesk::SampleChunk chunk;
    const int64_t length = document.lengthInFrames(revision);
    EXPECT_EQ(document.readSamples(revision, vesk::Range(0, length), chunk), length);
    std::vector<int16_t> samples;
    samples.reserve(size_t(length) * 2);
    for (int64_t frame = 0; frame < length && chunk.size() == 2; ++frame)
        for (const auto& channel : chunk)
            samples.push_back(int16_t(std::lround(channel[size_t(frame)] * 32768.0f)));
    return samples;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        MORVA_REQUIRE_PRIVATE_SOUND_SERVER();
        MORVA_REQUIRE_PRIVATE_DISPLAY();
    }
};

// The sizes of a bundle's sample files, channel by channel.
std::vector<uintmax_t> channelFileSizes(const std::string& bundle) {
    std::vector<uintmax_t> sizes;
    for (int channel = 0; channel < 8; ++channel)
        sizes.push_back(std::filesystem::file_size(bundle + "/clip/channels/" + std::to_string(channel) +
                                                   "/samples.float32"));
    return sizes;
}

} // namespace

TEST_F(EndToEnd, OpenPlayCutUndoSaveAsMorvaDocumentAndQuitLosesNothing) {
    testsupport::TempDir folder;
    const std::vector<int16_t> samples = noiseSamples();
    const std::string wave = folder / "tone.wav";
    writeWave(wave, samples);
    const std::string waveBytes = testsupport::TempDir::readAll(wave);

    RunningProgram morva(folder.path(), {"tone.wav"});
    const auto window = windowTitled("Morva - tone.wav", 60);
    ASSERT_TRUE(window) << "the editor window did not open";

    // One press of its menu key, as soon as the window has the keyboard, plays the file even while
    // it is still being read in; then Stop.
    xdotool("windowfocus --sync " + *window);
    xdotool("key --clearmodifiers space");
    ASSERT_TRUE(waitUntil([&] { return playsIntoTheServer(morva.pid()); }, kStateSeconds))
        << "no stream of ours reached the sound server";
    xdotool("key --clearmodifiers ctrl+period");
    ASSERT_TRUE(waitUntil([&] { return !playsIntoTheServer(morva.pid()); }, kStateSeconds))
        << "Stop left the stream";

    // A drag across the middle of the waveform selects a range.
    const std::string geometry = xdotool("getwindowgeometry --shell " + *window);
    const auto value = [&](const std::string& key) {
        const auto at = geometry.find(key + "=");
        return at == std::string::npos ? 0 : std::stoi(geometry.substr(at + key.size() + 1));
    };
    const int width = value("WIDTH"), height = value("HEIGHT");
    ASSERT_GT(width, 200);
    const int y = int(height * kWaveformRow);
    xdotool("mousemove --window " + *window + " " + std::to_string(width * 3 / 10) + " " + std::to_string(y) +
            " mousedown 1");
    for (int step = 1; step <= 8; ++step)
        xdotool("mousemove --window " + *window + " " + std::to_string(width * 3 / 10 + step * width / 40) +
                " " + std::to_string(y));
    xdotool("mouseup 1");
    xdotool("key --clearmodifiers ctrl+x");
    ASSERT_TRUE(windowTitled("Morva - tone.wav*")) << "the cut did not change the document";
    // Undo shows the opened file again; the saved bundle shows it, with the cut in its history.
    xdotool("key --clearmodifiers ctrl+z");

    xdotool("key --clearmodifiers ctrl+alt+s");
    const auto dialog = windowTitled("Save as Morva Document");
    ASSERT_TRUE(dialog) << "no save dialog";
    const std::string bundle = folder / "out.mrv";
    typeIntoFileDialog(*dialog, bundle);
    ASSERT_TRUE(windowTitled("Morva - out.mrv")) << "the window does not stand for the saved bundle";

    xdotool("key --clearmodifiers ctrl+q");
    EXPECT_EQ(morva.waitForExit(30), std::optional<int>(0));

    EXPECT_EQ(testsupport::TempDir::readAll(wave), waveBytes) << "the WAVE file was changed";
    waitForRemoversIn(folder / "tmp");
    EXPECT_EQ(bundlesUnder(folder / "tmp"), std::vector<std::string>{}) << "a scratch bundle was left behind";

    configureEngineForBundles();
    vesk::WaveDocument reopened;
    auto opened =
        reopened.initWithDataAtPath(vesk::Path(bundle), false, vesk::WaveDocument::BundleAccess::ReadOnly);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(revisionSamples(reopened, opened.value()) == samples)
        << "the saved revision differs from the file";

    // The cut revision is in the history: the file without one stretch of it.
    std::optional<std::vector<int16_t>> cut;
    for (const vesk::WaveDocumentRevision& revision : reopened.documentRevisionsInUndoChain(opened.value())) {
        const int64_t length = reopened.lengthInFrames(revision.UID);
        if (length > 0 && length < kFrames) cut = revisionSamples(reopened, revision.UID);
    }
    ASSERT_TRUE(cut) << "no shorter revision in the saved history";
    const size_t removed = samples.size() - cut->size();
    size_t begin = 0;
    while (begin < cut->size() && (*cut)[begin] == samples[begin])
        ++begin;
    EXPECT_TRUE(std::equal(cut->begin() + long(begin), cut->end(), samples.begin() + long(begin + removed)))
        << "the cut revision is not the file without " << removed / 2 << " frames at " << begin / 2;
}

// A launch while the sound server is held up, as a busy machine may hold it: the device choice runs
// out of time, yet Play, pressed meanwhile, plays once the server goes on, no device picked by hand;
// pressed as soon as the window shows, and late in the hold, when the first choice has run out of
// time and the next is about to begin. (How soon it plays is measured by a benchmark, not here.)
TEST_F(EndToEnd, PlayPressedWhileTheSoundServerIsHeldUpAtLaunchPlaysOnceItGoesOn) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kHold = std::chrono::seconds(5);
    testsupport::TempDir folder;
    writeWave(folder / "tone.wav", noiseSamples());
    const pid_t server = soundServerPid();
    ASSERT_GT(server, 0) << "the sound server's process was not found";
    for (const auto pressedAfterLaunch : {std::chrono::milliseconds(0), std::chrono::milliseconds(4500)}) {
        SCOPED_TRACE(::testing::Message() << "pressed " << pressedAfterLaunch.count() << " ms after launch");
        ASSERT_EQ(::kill(server, SIGSTOP), 0);
        struct GoOn {
            pid_t pid;
            ~GoOn() { ::kill(pid, SIGCONT); }
        } goOn{server};
        const auto launched = Clock::now();
        RunningProgram morva(folder.path(), {"tone.wav"});
        const auto window = windowTitled("Morva - tone.wav", 60);
        ASSERT_TRUE(window) << "the editor window did not open";
        xdotool("windowfocus --sync " + *window);
        std::this_thread::sleep_until(launched + pressedAfterLaunch);
        xdotool("key --clearmodifiers space");
        std::this_thread::sleep_until(launched + kHold);
        ASSERT_EQ(::kill(server, SIGCONT), 0);
        ASSERT_TRUE(waitUntil([&] { return playsIntoTheServer(morva.pid()); }, kStateSeconds))
            << "no stream of ours reached the sound server";
        xdotool("key --clearmodifiers ctrl+period");
        ASSERT_TRUE(waitUntil([&] { return !playsIntoTheServer(morva.pid()); }, kStateSeconds))
            << "Stop left the stream";
        xdotool("key --clearmodifiers ctrl+q");
        EXPECT_EQ(morva.waitForExit(30), std::optional<int>(0));
    }
}

// A take over a document's audio whose Stop is handled late (the program held up from just before
// the press until three seconds after): the take ends at the press, so what it covered past the
// press is the document's audio again. The take records the private server's silence over noise,
// so the stretch it replaced is where the saved audio differs from the file.
TEST_F(EndToEnd, ATakeOverAudioWhoseStopIsHandledLateEndsAtThePress) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kLate = std::chrono::seconds(3);
    constexpr auto kTakeBeforeStop = std::chrono::milliseconds(500);
    // The take begins no sooner than the press of Record and ends at the press of Stop, which
    // reaches the X server this much after the test sends it at most on a loaded machine; a take
    // ended when Stop is handled would cover what the server held for it meanwhile (near 2 s).
    constexpr double kPressSpreadSeconds = 0.75;
    testsupport::TempDir folder;
    const std::vector<int16_t> samples = noiseSamples();
    writeWave(folder / "noise.wav", samples);
    RunningProgram morva(folder.path(), {"noise.wav"}, folder / "morva.log");
    const auto window = windowTitled("Morva - noise.wav", 60);
    ASSERT_TRUE(window) << "the editor window did not open";
    // Record is offered once the file has come in: its working copy then holds every sample, as
    // 4-byte numbers.
    ASSERT_TRUE(waitUntil(
        [&] {
            uintmax_t bytes = 0;
            for (const auto& file : sampleFileSizes(folder / "tmp"))
                bytes += file.second;
            return bytes == samples.size() * 4;
        },
        kStateSeconds))
        << "the file did not come in";
    xdotool("windowfocus --sync " + *window);
    const auto recordPressed = Clock::now();
    xdotool("key --clearmodifiers ctrl+r");
    ASSERT_TRUE(waitUntil(morva::test::capturesFromTheServer, kStateSeconds)) << "no take started";
    // A take of half a second: stopped as capture begins, it may hold no frame.
    std::this_thread::sleep_for(kTakeBeforeStop);
    ASSERT_EQ(::kill(morva.pid(), SIGSTOP), 0);
    struct GoOn {
        pid_t pid;
        ~GoOn() { ::kill(pid, SIGCONT); }
    } goOn{morva.pid()};
    const auto stopPressed = Clock::now();
    xdotool("key --clearmodifiers ctrl+period");
    std::this_thread::sleep_for(kLate);
    ASSERT_EQ(::kill(morva.pid(), SIGCONT), 0);
    ASSERT_TRUE(waitUntil([] { return !morva::test::capturesFromTheServer(); }, kStateSeconds))
        << "Stop left the take running";
    ASSERT_TRUE(windowTitled("Morva - noise.wav*")) << "the take did not change the document";

    const std::string bundle = folder / "take.mrv";
    saveAsMorvaDocument(*window, bundle);
    ASSERT_TRUE(windowTitled("Morva - take.mrv")) << "the window does not stand for the saved bundle";
    xdotool("key --clearmodifiers ctrl+q");
    EXPECT_EQ(morva.waitForExit(30), std::optional<int>(0));

    configureEngineForBundles();
    vesk::WaveDocument saved;
    auto opened =
        saved.initWithDataAtPath(vesk::Path(bundle), false, vesk::WaveDocument::BundleAccess::ReadOnly);
    ASSERT_TRUE(opened);
    const std::vector<int16_t> taken = revisionSamples(saved, opened.value());
    ASSERT_EQ(taken.size(), samples.size()) << "the take ran past the document's end";
    size_t replaced = taken.size();
    while (replaced > 0 && taken[replaced - 1] == samples[replaced - 1])
        --replaced;
    ASSERT_GT(replaced, 0u) << "the take replaced nothing";
    const double takeSeconds = double(replaced / 2) / kRate;
    const double pressesApart = std::chrono::duration<double>(stopPressed - recordPressed).count();
    std::printf("the take replaced %.3f s; Stop was pressed %.3f s after Record\n", takeSeconds,
                pressesApart);
    EXPECT_LT(takeSeconds, pressesApart + kPressSpreadSeconds)
        << "the take replaced the document's audio past the press of Stop";
}

// Quit pressed as the window first shows ends the program, with the sound server there and with
// one that takes the connection and never answers: neither the window nor its keys wait for the
// server or the devices it would list. The devices are asked for once the window shows, and each
// question waits up to the program's time limit (2 s) for the silent server: a program ending
// sooner than that after the press waited for no answer.
TEST_F(EndToEnd, QuitAtTheWindowsFirstFrameEndsTheProgramAlsoWithASilentSoundServer) {
    constexpr double kBelowTheServersTimeLimit = 1.5;
    testsupport::TempDir folder;
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "a silent sound server" : "the sound server");
        std::optional<morva::test::ScopedSilentSoundServer> silentServer;
        if (silent) silentServer.emplace();
        RunningProgram morva(folder.path(), {});
        const auto window = windowTitled("Morva - Untitled", 60);
        ASSERT_TRUE(window) << "the editor window did not open";
        xdotool("windowfocus --sync " + *window);
        xdotool("key --clearmodifiers ctrl+q");
        EXPECT_EQ(morva.waitForExit(silent ? kBelowTheServersTimeLimit : 30), std::optional<int>(0));
    }
}

// An edit writes new samples into the bundle's sample files at once; killed before it saved, the
// program leaves them there. Opening the bundle again for editing gives that space back and keeps
// what was saved.
TEST_F(EndToEnd, SamplesOfAnEditKilledBeforeItsSaveLeaveTheBundleAtItsNextOpen) {
    configureEngineForBundles();
    testsupport::TempDir folder;
    const std::vector<int16_t> samples = noiseSamples();
    const std::string bundle = folder / "kept.mrv";
    writeSavedBundle(bundle, kRate, samples);
    const std::vector<uintmax_t> saved = channelFileSizes(bundle);
    ASSERT_GT(saved[0], 0u);
    {
        RunningProgram morva(folder.path(), {"kept.mrv"});
        const auto window = windowTitled("Morva - kept.mrv", 60);
        ASSERT_TRUE(window) << "the editor window did not open";
        xdotool("windowfocus --sync " + *window);
        // Mixing the whole document onto itself computes new samples for every frame. Each key is
        // sent once: a saved bundle opens with no long command running, and the copy ends before
        // the paste key is read, so none of the three is refused.
        xdotool("key --clearmodifiers ctrl+a ctrl+c ctrl+shift+v");
        ASSERT_TRUE(windowTitled("Morva - kept.mrv*", 60)) << "the mix did not change the document";
        ASSERT_TRUE(waitUntil([&] { return channelFileSizes(bundle)[0] >= 2 * saved[0]; }, kStateSeconds))
            << "the mixed samples did not reach the sample file";
        // As a crash or an out-of-memory kill ends it: no teardown runs.
        ::kill(morva.pid(), SIGKILL);
        ASSERT_EQ(morva.waitForExit(30), std::optional<int>(-1));
    }
    ASSERT_GT(channelFileSizes(bundle)[0], saved[0]) << "the kill left no unsaved samples behind";

    RunningProgram again(folder.path(), {"kept.mrv"});
    const auto window = windowTitled("Morva - kept.mrv", 60);
    ASSERT_TRUE(window) << "the bundle did not open again";
    EXPECT_EQ(channelFileSizes(bundle), saved);
    xdotool("windowfocus --sync " + *window);
    xdotool("key --clearmodifiers ctrl+q");
    EXPECT_EQ(again.waitForExit(30), std::optional<int>(0));

    vesk::WaveDocument reopened;
    auto opened =
        reopened.initWithDataAtPath(vesk::Path(bundle), false, vesk::WaveDocument::BundleAccess::ReadOnly);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(revisionSamples(reopened, opened.value()) == samples) << "the saved revision changed";
}

// Settings that cannot be used are set aside at launch, the program starts with a window all the
// same, and the user is told once: a damaged settings file, then a stored format of new documents
// that no document can have.
TEST_F(EndToEnd, UnusableSettingsAreSetAsideAndToldAndTheProgramStarts) {
    testsupport::TempDir folder;
    const std::string settings = folder / "config/morva/Morva.plist";
    std::filesystem::create_directories(folder / "config/morva");
    const std::string channelCountOfSeven =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
        "<dict><key>documentFormat.channelCount</key><integer>7</integer>"
        "<key>waveView.refreshInterval</key><integer>30</integer></dict></plist>\n";
    for (const std::string& contents : {std::string("<plist><dict><key>broken"), channelCountOfSeven}) {
        SCOPED_TRACE(contents);
        testsupport::TempDir::writeAll(settings, contents);
        RunningProgram morva(folder.path(), {});
        const auto window = windowTitled("Morva - Untitled", 60);
        ASSERT_TRUE(window) << "the program started without its window";
        // Looked for once the window has its own title: the box is titled as the program is.
        const auto notice = windowTitled("Morva", 30);
        ASSERT_TRUE(notice) << "no message box told what was set aside";
        xdotool("windowfocus --sync " + *notice);
        xdotool("key --clearmodifiers Return");
        ASSERT_TRUE(waitUntil(
            [] {
                return testsupport::runTool("xdotool search --onlyvisible --name '^Morva$'").exitCode != 0;
            },
            kStateSeconds))
            << "the message box did not close";
        xdotool("windowfocus --sync " + *window);
        xdotool("key --clearmodifiers ctrl+q");
        EXPECT_EQ(morva.waitForExit(30), std::optional<int>(0));
    }
    // The bad value went and the good one stayed.
    const std::string stored = testsupport::TempDir::readAll(settings);
    EXPECT_EQ(stored.find("documentFormat.channelCount"), std::string::npos) << stored;
    EXPECT_NE(stored.find("waveView.refreshInterval"), std::string::npos) << stored;
    bool setAside = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "config/morva"))
        setAside |= testsupport::TempDir::readAll(entry.path()) == "<plist><dict><key>broken";
    EXPECT_TRUE(setAside) << "the damaged settings file was not kept";
}

// The window manager's close button on an unchanged window: the window closes without a question,
// the last window's close ends the program, and its scratch bundle goes with it.
TEST_F(EndToEnd, TheWindowManagersCloseRequestEndsTheProgramAndLeavesNoScratchBundle) {
    testsupport::TempDir folder;
    writeWave(folder / "tone.wav", noiseSamples());
    RunningProgram morva(folder.path(), {"tone.wav"});
    const auto window = windowTitled("Morva - tone.wav", 60);
    ASSERT_TRUE(window) << "the editor window did not open";
    // Asked while the file may still be coming in, the window closes once the import has ended.
    askToClose(*window);
    EXPECT_EQ(morva.waitForExit(60), std::optional<int>(0));
    waitForRemoversIn(folder / "tmp");
    EXPECT_EQ(bundlesUnder(folder / "tmp"), std::vector<std::string>{});
}

// The moment the close request used to get lost: the display server reads it only after the window
// manager has gone, as on a busy machine. Stopping our private server makes that moment certain.
TEST_F(EndToEnd, CloseRequestArrivesWhenTheServerReadsItOnlyAfterTheWindowManagerLeft) {
    xcb_connection_t* owner = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(owner), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(owner)).data;
    const xcb_window_t window = xcb_generate_id(owner);
    xcb_create_window(owner, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    std::free(xcb_get_input_focus_reply(owner, xcb_get_input_focus(owner), nullptr));
    ucred server{};
    socklen_t size = sizeof server;
    ASSERT_EQ(::getsockopt(xcb_get_file_descriptor(owner), SOL_SOCKET, SO_PEERCRED, &server, &size), 0);

    auto manager = std::make_unique<WindowManager>();
    ASSERT_TRUE(manager->connected());
    const xcb_atom_t deleteWindow = manager->deleteWindowAtom();
    ASSERT_EQ(::kill(server.pid, SIGSTOP), 0);
    std::thread closing([&] {
        manager->askToClose(window);
        manager.reset();
    });
    // Long enough for a sender that does not wait to have written its request and hung up.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(server.pid, SIGCONT);
    closing.join();
    EXPECT_TRUE(waitForClientMessage(
        owner,
        [&](const xcb_client_message_event_t& message) { return message.data.data32[0] == deleteWindow; },
        10))
        << "the close request never reached the window";
    xcb_disconnect(owner);
}

namespace {

// The window's pixel (0xRRGGBB) as the X server holds it; nullopt when it cannot be read.
std::optional<uint32_t> pixelOf(const std::string& window, int x, int y) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    std::optional<uint32_t> pixel;
    if (xcb_connection_has_error(connection) == 0) {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_drawable_t(std::stoul(window)),
                          int16_t(x), int16_t(y), 1, 1, ~0u),
            nullptr);
        if (reply && xcb_get_image_data_length(reply) >= 3) {
            const uint8_t* data = xcb_get_image_data(reply); // blue, green, red on a 24-bit server
            pixel = uint32_t(data[2]) << 16 | uint32_t(data[1]) << 8 | data[0];
        }
        std::free(reply);
    }
    xcb_disconnect(connection);
    return pixel;
}

// The id of the window that has the keyboard, as xdotool writes window ids.
std::string focusedWindow() {
    const testsupport::ToolRun run = testsupport::runTool("xdotool getwindowfocus");
    return run.exitCode == 0 ? run.output.substr(0, run.output.find('\n')) : std::string();
}

bool windowShown(const std::string& title) {
    const testsupport::ToolRun run =
        testsupport::runTool("xdotool search --onlyvisible --name '^" + title + "$'");
    return run.exitCode == 0 && !run.output.empty();
}

// A 30 s stereo tone at 441 Hz.
std::vector<int16_t> toneSamples(double seconds) {
    std::vector<int16_t> samples(size_t(seconds * kRate) * 2);
    for (size_t frame = 0; frame < samples.size() / 2; ++frame)
        samples[2 * frame] = samples[2 * frame + 1] =
            int16_t(std::lround(8000 * std::sin(2 * M_PI * 441 * double(frame) / kRate)));
    return samples;
}

} // namespace

// Region markers kept their lengths when audio inside them was deleted, so one reached past the
// document's end; the next drag of any marker sent that marker back and the engine refused it with
// an error window. As the user met it: select 10-20 s of 30, drop a region marker, delete 12-28 s,
// drag the region; select 1-2 s, drop another, delete 6-8 s, drag the small one.
TEST_F(EndToEnd, DraggingMarkersAfterDeletesInsideARegionShowsNoErrorAndKeepsThemInside) {
    configureEngineForBundles();
    testsupport::TempDir folder;
    const std::string bundle = folder / "tone.mrv";
    writeSavedBundle(bundle, kRate, toneSamples(30));
    RunningProgram morva(folder.path(), {"tone.mrv"});
    const auto window = windowTitled("Morva - tone.mrv", 60);
    ASSERT_TRUE(window) << "the editor window did not open";
    xdotool("windowfocus --sync " + *window);
    const std::string geometry = xdotool("getwindowgeometry --shell " + *window);
    const auto at = geometry.find("WIDTH=");
    ASSERT_NE(at, std::string::npos);
    // The waveform spans the window's width but for the level scale at its right edge; marker
    // flags are drawn from the top row of the first channel's marker strip.
    const int waveWidth = std::stoi(geometry.substr(at + 6)) - 28;
    constexpr int kFlagRow = 191;
    const auto flagX = [&](double seconds, double documentSeconds) {
        return int(std::lround(seconds / documentSeconds * waveWidth));
    };
    const auto flagAt = [&](int x) {
        const auto pixel = pixelOf(*window, x + 4, kFlagRow);
        return pixel && (*pixel == 0x80abd3 || *pixel == 0x4e84b7); // a marker's flag, plain or picked
    };
    // The sheet's fields open and take the focus with their text selected: typing replaces it.
    const auto selectSeconds = [&](const std::string& begin, const std::string& end) {
        xdotool("key --clearmodifiers ctrl+shift+r");
        const auto sheet = windowTitled("Custom Range");
        ASSERT_TRUE(sheet) << "no range sheet";
        ASSERT_TRUE(waitUntil([&] { return focusedWindow() == *sheet; }, kStateSeconds))
            << "the range sheet did not take the keyboard";
        xdotool("type " + begin);
        xdotool("key Tab");
        xdotool("type " + end);
        xdotool("key Return");
        ASSERT_TRUE(waitUntil([] { return !windowShown("Custom Range"); }, kStateSeconds))
            << "the range sheet stayed";
    };
    // Drags a marker's flag sideways by `pixels`, then waits for the flag to stand there.
    const auto dragFlag = [&](int x, int pixels) {
        xdotool("mousemove --window " + *window + " " + std::to_string(x + 10) + " " +
                std::to_string(kFlagRow + 6) + " mousedown 1");
        for (int step = 1; step <= pixels; ++step)
            xdotool("mousemove --window " + *window + " " + std::to_string(x + 10 + step) + " " +
                    std::to_string(kFlagRow + 6));
        xdotool("mouseup 1");
        ASSERT_TRUE(waitUntil([&] { return !flagAt(x) && flagAt(x + pixels); }, kStateSeconds))
            << "the flag did not move";
    };

    // Each step: mark a range (its flag at `marked` seconds of `before`), delete another (the flag
    // then at `marked` seconds of `after`, and the earlier step's flag, when the delete moves it,
    // at `moved` seconds), drag the flag by some pixels.
    const struct {
        const char *markBegin, *markEnd, *deleteBegin, *deleteEnd;
        double marked, before, after, moved;
        int pixels;
    } steps[] = {{"10", "20", "12", "28", 10, 30, 14, 10, 7}, {"1", "2", "6", "8", 1, 14, 12, 8, 5}};
    for (const auto& step : steps) {
        ASSERT_NO_FATAL_FAILURE(selectSeconds(step.markBegin, step.markEnd));
        xdotool("key --clearmodifiers ctrl+alt+m");
        ASSERT_TRUE(waitUntil([&] { return flagAt(flagX(step.marked, step.before)); }, kStateSeconds))
            << "no region marker at " << step.markBegin << " s";
        ASSERT_NO_FATAL_FAILURE(selectSeconds(step.deleteBegin, step.deleteEnd));
        xdotool("key --clearmodifiers BackSpace");
        // The view takes the new length and the moved markers in one update or two: the drag waits
        // for both. The earlier flag, a few pixels off its second from its own drag, is looked for
        // inside its caption.
        ASSERT_TRUE(waitUntil(
            [&] {
                return flagAt(flagX(step.marked, step.after)) && flagAt(flagX(step.moved, step.after) + 16);
            },
            kStateSeconds))
            << "the delete did not reach the view";
        ASSERT_NO_FATAL_FAILURE(dragFlag(flagX(step.marked, step.after), step.pixels));
    }

    // The save is read after the drag's release: an error it raised would show by then.
    xdotool("key --clearmodifiers ctrl+s");
    ASSERT_TRUE(windowTitled("Morva - tone.mrv")) << "the document was not saved";
    EXPECT_FALSE(windowShown("Error")) << "a marker drag raised an error window";
    xdotool("key --clearmodifiers ctrl+q");
    EXPECT_EQ(morva.waitForExit(30), std::optional<int>(0));

    vesk::WaveDocument reopened;
    auto opened =
        reopened.initWithDataAtPath(vesk::Path(bundle), false, vesk::WaveDocument::BundleAccess::ReadOnly);
    ASSERT_TRUE(opened);
    const int64_t length = reopened.lengthInFrames(opened.value());
    EXPECT_EQ(length, 12 * kRate);
    const auto markers = reopened.allMarkers(opened.value());
    ASSERT_EQ(markers.size(), 2u);
    // Both keep the audio left of them: the second region its one second, the first the two
    // seconds the deletes left of its ten.
    EXPECT_EQ(markers[0].length, 1 * kRate);
    EXPECT_EQ(markers[1].length, 2 * kRate);
    for (const auto& marker : markers) {
        EXPECT_GE(marker.location, 0);
        EXPECT_LE(marker.location + marker.length, length) << marker.caption;
    }
}

namespace {

// The program's descriptors open on a file or folder at or below path.
int openBelow(pid_t pid, const std::string& path) {
    int open = 0;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().rfind(path, 0) == 0) ++open;
    }
    return open;
}

} // namespace

// A copy kept the closed window's document, its files and its edit lock, so the bundle opened again
// from the command line met an error window. As the user met it: copy all of one bundle, close its
// window, open the bundle again, paste into another document.
TEST_F(EndToEnd, ACopyLetsItsClosedBundleOpenForEditingAtOnceAndStillPastes) {
    configureEngineForBundles();
    testsupport::TempDir folder;
    const std::string source = folder / "source.mrv", target = folder / "target.mrv";
    const std::vector<int16_t> copied = noiseSamples(), kept = toneSamples(2);
    writeSavedBundle(source, kRate, copied);
    writeSavedBundle(target, kRate, kept);
    RunningProgram morva(folder.path(), {"source.mrv", "target.mrv"});
    const auto sourceWindow = windowTitled("Morva - source.mrv", 60);
    const auto targetWindow = windowTitled("Morva - target.mrv", 60);
    ASSERT_TRUE(sourceWindow && targetWindow) << "the editor windows did not open";

    xdotool("windowfocus --sync " + *sourceWindow);
    xdotool("key --clearmodifiers ctrl+a ctrl+c ctrl+w");
    ASSERT_TRUE(waitUntil([] { return !windowShown("Morva - source.mrv"); }, kStateSeconds))
        << "the window stayed";
    EXPECT_TRUE(waitUntil([&] { return openBelow(morva.pid(), source) == 0; }, kStateSeconds))
        << "the closed bundle's files are still open";

    // The bundle, named again on the command line, reaches the running program, which opens it for
    // editing: it holds the edit lock, so an editing open from here is refused.
    RunningProgram again(folder.path(), {"source.mrv"});
    EXPECT_EQ(again.waitForExit(30), std::optional<int>(0));
    ASSERT_TRUE(windowTitled("Morva - source.mrv", 60)) << "the bundle did not open again";
    EXPECT_FALSE(windowShown("Error")) << "opening the bundle again raised an error window";
    vesk::WaveDocument elsewhere;
    EXPECT_FALSE(elsewhere.initWithDataAtPath(vesk::Path(source), false))
        << "the reopened bundle is not locked";

    // At the target's start, where its cursor is.
    xdotool("windowfocus --sync " + *targetWindow);
    xdotool("key --clearmodifiers ctrl+v");
    ASSERT_TRUE(windowTitled("Morva - target.mrv*", 60)) << "the paste did not change the document";
    xdotool("key --clearmodifiers ctrl+s");
    ASSERT_TRUE(windowTitled("Morva - target.mrv", 60)) << "the document was not saved";
    EXPECT_FALSE(windowShown("Error"));
    xdotool("key --clearmodifiers ctrl+q");
    EXPECT_EQ(morva.waitForExit(30), std::optional<int>(0));
    waitForRemoversIn(folder / "tmp");
    EXPECT_EQ(bundlesUnder(folder / "tmp"), std::vector<std::string>{}) << "the clipboard's bundle stayed";

    vesk::WaveDocument reopened;
    auto opened =
        reopened.initWithDataAtPath(vesk::Path(target), false, vesk::WaveDocument::BundleAccess::ReadOnly);
    ASSERT_TRUE(opened);
    std::vector<int16_t> expected = copied;
    expected.insert(expected.end(), kept.begin(), kept.end());
    EXPECT_TRUE(revisionSamples(reopened, opened.value()) == expected) << "the paste is not the copied audio";
}
