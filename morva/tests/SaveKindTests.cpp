// Ctrl+S of a sound file through the real program, on the run's virtual X server without a sound
// server: the file keeps its codec and its channels, and what Morva cannot write back (cue points,
// loops, a broadcast description) is named in a question first, whose Cancel leaves the file byte
// for byte. What the question said is read from the program's log of its alerts; every wait is on
// something observable and bounded.
#include "morva/tests/ProgramAlerts.h"
#include "morva/tests/RunningProgram.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace programtest;

namespace {

void ffmpeg(const std::string& arguments) {
    const testsupport::ToolRun run = testsupport::runTool("ffmpeg -nostdin -loglevel error -y " + arguments);
    ASSERT_EQ(run.exitCode, 0) << run.output;
}

// Half a second of a tone at 48 kHz, then the encoder's options and the file.
void tone(const std::string& options, const std::string& path) {
    ffmpeg("-f lavfi -i sine=f=440:sample_rate=48000:d=0.5 " + options + " '" + path + "'");
}

std::string number(uint64_t value, int count, bool bigEndian) {
    std::string bytes(size_t(count), '\0');
    for (int i = 0; i < count; ++i)
        bytes[size_t(bigEndian ? count - 1 - i : i)] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

// Appends chunks (identifier, body) to a RIFF or FORM file and states its new size, as a recorder or
// sampler that writes them after the samples does.
void appendChunks(const std::string& path, const std::vector<std::pair<std::string, std::string>>& chunks,
                  bool bigEndian) {
    std::string bytes = testsupport::TempDir::readAll(path);
    ASSERT_EQ(bytes.size() % 2, 0u);
    for (const auto& [id, body] : chunks)
        bytes += id + number(uint32_t(body.size()), 4, bigEndian) + body + std::string(body.size() % 2, '\0');
    bytes.replace(4, 4, number(uint32_t(bytes.size() - 8), 4, bigEndian));
    testsupport::TempDir::writeAll(path, bytes);
}

// A take of a field recorder: a cue point with its label, a sampler loop and a broadcast description.
void recordedWave(const std::string& path) {
    tone("-ac 1 -c:a pcm_s16le", path);
    const std::string cue = number(1, 4, false) + number(1, 4, false) + number(4800, 4, false) + "data" +
                            number(0, 4, false) + number(0, 4, false) + number(4800, 4, false);
    const std::string label = "labl" + number(8, 4, false) + number(1, 4, false) + std::string("Hit\0", 4);
    std::string loop(36, '\0');
    loop.replace(28, 4, number(1, 4, false));
    loop += number(0, 4, false) + number(0, 4, false) + number(0, 4, false) + number(23999, 4, false) +
            number(0, 4, false) + number(0, 4, false);
    std::string broadcast(602, '\0');
    broadcast.replace(0, 6, "Take 3");
    appendChunks(path, {{"cue ", cue}, {"LIST", "adtl" + label}, {"smpl", loop}, {"bext", broadcast}}, false);
}

// A sampler's AIFF: a marker, the instrument with its sustain loop, and a comment on the marker.
void sampledAiff(const std::string& path) {
    tone("-ac 1 -c:a pcm_s16be", path);
    const std::string marker =
        number(1, 2, true) + number(1, 2, true) + number(4800, 4, true) + std::string("\4Loop\0", 6);
    std::string instrument = std::string("\x3c\0\0\x7f\x01\x7f", 6) + number(0, 2, true);
    instrument += number(1, 2, true) + number(1, 2, true) + number(1, 2, true) + number(0, 6, true);
    const std::string comment =
        number(1, 2, true) + number(0, 4, true) + number(1, 2, true) + number(6, 2, true) + "Snare!";
    appendChunks(path, {{"MARK", marker}, {"INST", instrument}, {"COMT", comment}}, true);
}

// What a field recorder writes beside its broadcast description: its iXML notes and an XML one.
void fieldRecording(const std::string& path) {
    tone("-ac 1 -c:a pcm_s16le", path);
    appendChunks(path, {{"iXML", "<BWFXML><SCENE>12</SCENE></BWFXML>"}, {"axml", "<ebuCoreMain/>"}}, false);
}

// Cue points behind more empty chunks than Morva looks through.
void cuesBehindEmptyChunks(const std::string& path) {
    tone("-ac 1 -c:a pcm_s16le", path);
    std::vector<std::pair<std::string, std::string>> chunks(10001, {"JUNK", ""});
    chunks.push_back({"cue ", number(0, 4, false)});
    appendChunks(path, chunks, false);
}

// An AIFF with two annotations, one of which Morva reads as the document's comments.
void annotatedAiff(const std::string& path) {
    tone("-ac 1 -c:a pcm_s16be -metadata comment=Take", path);
    appendChunks(path, {{"ANNO", "Second take, the better one"}}, true);
}

// A tiny front cover beside the sound file, for ffmpeg to attach.
std::string coverBeside(const std::string& path) {
    const std::string cover = path.substr(0, path.rfind('/')) + "/cover.png";
    ffmpeg("-f lavfi -i color=c=red:s=8x8 -frames:v 1 '" + cover + "'");
    return cover;
}

// A tone with a front cover attached and the tags, in the muxer's options.
void coveredTone(const std::string& options, const std::string& path) {
    const std::string cover = coverBeside(path);
    ffmpeg(
        "-f lavfi -i sine=f=440:sample_rate=48000:d=0.5 -i '" + cover +
        "' -map 0 -map 1 -c:v copy -disposition:v attached_pic -metadata:s:v comment='Cover (front)' -ac 1 " +
        options + " '" + path + "'");
}

// Six INFO fields, of which Morva reads and writes back the title and the artist.
void infoWave(const std::string& path) {
    tone("-ac 1 -c:a pcm_s16le -metadata title=Song -metadata artist=Band -metadata IKEY=drums "
         "-metadata IENG=Jo -metadata ISBJ=Takes -metadata ITCH=Al",
         path);
}

// An MP3 of fields LAME writes back (the composer, the copyright, the tempo, "3/12"), a tag of
// the user's own and a cover.
void coveredMp3(const std::string& path) {
    coveredTone("-c:a libmp3lame -id3v2_version 3 -metadata title=Song -metadata composer=Bach "
                "-metadata copyright=Us -metadata TBPM=120 -metadata track=3/12 -metadata MYTAG=mine",
                path);
}

void coveredFlac(const std::string& path) {
    tone("-ac 1 -c:a flac -metadata title=Song -metadata MYTAG=mine", path);
    const testsupport::ToolRun run =
        testsupport::runTool("metaflac --import-picture-from='" + coverBeside(path) + "' '" + path + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
}

// A recorder's markers and a tag of its own in the info chunk.
void markedCaf(const std::string& path) {
    tone("-ac 1 -c:a pcm_s16le -metadata title=Song -metadata mytag=mine", path);
    std::string bytes = testsupport::TempDir::readAll(path);
    // No time code, one marker: its type, frame 4800 (a big-endian double), its id, time code, channel.
    const std::string marker = number(0, 4, true) + number(1, 4, true) + number(0, 4, true) +
                               number(0x40b2c00000000000, 8, true) + number(1, 4, true) +
                               std::string(8, '\0') + number(0, 4, true);
    bytes += "mark" + number(marker.size(), 8, true) + marker;
    testsupport::TempDir::writeAll(path, bytes);
}

std::string streamOf(const std::string& path) {
    return testsupport::runTool(
               "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,channels "
               "-of csv=p=0 '" +
               path + "'")
        .output;
}

ino_t inodeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

struct SaveCase {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* stream;                 // before and after the save, as ffprobe tells codec and channels
    std::vector<std::string> asked;     // what the question names; none: Save writes without one
    std::vector<std::string> kept = {}; // tags the saved file holds, as ffprobe shows them
};

class SaveKind : public ProgramWithoutSound, public ::testing::WithParamInterface<SaveCase> {};

} // namespace

// Open, change (a mix of the whole file onto itself), Ctrl+S. A file Save can write whole is
// written in its own codec with all its channels, with no word and never the error report window.
// One that holds what Morva does not keep asks first, naming it: Escape leaves the file byte for
// byte and the document changed; Save then writes it in its kind.
TEST_P(SaveKind, CtrlSKeepsTheCodecAndChannelsOrAsksBeforeDroppingChunks) {
    const SaveCase& c = GetParam();
    testsupport::TempDir folder;
    const std::string file = folder / c.name, log = folder / "errors.log";
    c.make(file);
    ASSERT_EQ(streamOf(file), c.stream);
    const std::string before = testsupport::TempDir::readAll(file);
    const ino_t opened = inodeOf(file);

    RunningProgram morva(folder.path(), {c.name}, log);
    const std::string title = std::string("Morva - ") + c.name;
    const auto window = windowTitled(title, int(kStartSeconds));
    ASSERT_TRUE(window) << "the editor window did not open";
    press(*window, "ctrl+a ctrl+c ctrl+shift+v");
    ASSERT_TRUE(windowTitled(title + "*", int(kStartSeconds))) << "the mix did not change the document";
    press(*window, "ctrl+s");

    if (!c.asked.empty()) {
        // The question is a sheet titled as its window, whose own title now carries the edited mark.
        const auto question = windowTitled(title, int(kStartSeconds));
        ASSERT_TRUE(question) << "Save did not ask; the program's alerts:\n" << alertsIn(log);
        const std::string told = alertsIn(log);
        for (const std::string& word : c.asked)
            EXPECT_NE(told.find(word), std::string::npos)
                << "the question does not name \"" << word << "\":\n"
                << told;
        press(*question, "Escape");
        ASSERT_TRUE(waitUntil([&] { return !windowTitled(title, 0); }, kEndSeconds))
            << "Escape left the question up";
        EXPECT_EQ(testsupport::TempDir::readAll(file), before) << "a cancelled save changed the file";
        ASSERT_TRUE(windowTitled(title + "*", 0)) << "the document no longer counts as changed";

        press(*window, "ctrl+s");
        const auto again = windowTitled(title, int(kStartSeconds));
        ASSERT_TRUE(again) << "the second Save did not ask";
        press(*again, "Return");
    }
    ASSERT_TRUE(waitUntil([&] { return inodeOf(file) != opened; }, kStartSeconds))
        << "the save did not end; the program's alerts:\n"
        << alertsIn(log);
    EXPECT_TRUE(windowTitled(title, int(kEndSeconds))) << "the window still counts the document as changed";
    EXPECT_EQ(streamOf(file), c.stream);
    if (!c.kept.empty()) {
        const std::string tags =
            testsupport::runTool("ffprobe -v error -show_entries format_tags -of default=nw=1 '" + file + "'")
                .output;
        for (const std::string& tag : c.kept)
            EXPECT_NE(tags.find(tag + "\n"), std::string::npos) << "the saved file lacks " << tag << ":\n"
                                                                << tags;
    }
    EXPECT_FALSE(windowTitled("Error", 0)) << "the error report window opened";
    const std::string told = alertsIn(log);
    if (c.asked.empty()) {
        EXPECT_EQ(told, "") << "the save said something";
    }
    EXPECT_EQ(told.find("Code:"), std::string::npos) << told;
    quitWithCtrlQ(morva, *window);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SaveKind,
    ::testing::Values(
        SaveCase{
            "song.ogg", [](const std::string& path) { tone("-ac 2 -c:a libopus", path); }, "opus,2\n", {}},
        SaveCase{
            "voice.opus", [](const std::string& path) { tone("-ac 1 -c:a libopus", path); }, "opus,1\n", {}},
        SaveCase{"surround.m4a",
                 [](const std::string& path) {
                     tone("-af 'aformat=channel_layouts=7.1(wide)' -c:a alac -sample_fmt s16p", path);
                 },
                 "alac,8\n",
                 {}},
        SaveCase{"take.wav",
                 recordedWave,
                 "pcm_s16le,1\n",
                 {"cue points", "names of cue points", "loops", "a broadcast description"}},
        SaveCase{"loop.aiff", sampledAiff, "pcm_s16be,1\n", {"cue points", "loops", "timed comments"}},
        SaveCase{"field.wav",
                 fieldRecording,
                 "pcm_s16le,1\n",
                 {"It holds a recorder\u2019s iXML notes and an XML description that Morva does not keep: "
                  "saving drops them."}},
        SaveCase{
            "many.wav", cuesBehindEmptyChunks, "pcm_s16le,1\n", {"more chunks than Morva looks through"}},
        SaveCase{"notes.aiff", annotatedAiff, "pcm_s16be,1\n", {"It holds all annotations but the last"}},
        SaveCase{
            "info.wav",
            infoWave,
            "pcm_s16le,1\n",
            {"It holds the engineer, the keywords, the subject and the technician that Morva does not keep"},
            {"TAG:title=Song", "TAG:artist=Band"}},
        SaveCase{
            "cover.mp3",
            coveredMp3,
            "mp3,1\n",
            {"It holds the tag \u201cMYTAG\u201d and the cover picture that Morva does not keep"},
            {"TAG:title=Song", "TAG:composer=Bach", "TAG:copyright=Us", "TAG:TBPM=120", "TAG:track=3/12"}},
        SaveCase{"cover.flac",
                 coveredFlac,
                 "flac,1\n",
                 {"the tag \u201cMYTAG\u201d and the cover picture"},
                 {"TAG:title=Song"}},
        SaveCase{"cover.aiff",
                 [](const std::string& path) {
                     coveredTone("-c:a pcm_s16be -write_id3v2 1 -metadata title=Song", path);
                 },
                 "pcm_s16be,1\n",
                 {"the cover picture"},
                 {"TAG:title=Song"}},
        SaveCase{"marks.caf",
                 markedCaf,
                 "pcm_s16le,1\n",
                 {"cue points and the tag \u201cmytag\u201d"},
                 {"TAG:title=Song"}}),
    [](const ::testing::TestParamInfo<SaveCase>& info) {
        std::string name;
        for (const char ch : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

namespace {

struct SaveAsCase {
    const char* name; // the file opened
    std::function<void(const std::string&)> make;
    int typeRow;       // the Save As panel's type, as the settings remember it
    const char* saved; // the name saved to
    const char* probe; // what ffprobe shows of the saved file
    std::vector<std::string> shown;
};

class SaveAsKind : public ProgramWithoutSound, public ::testing::WithParamInterface<SaveAsCase> {};

} // namespace

// Save As to a new name carries what Save carries: the file's own tags into the same kind, and the
// document's rate into Ogg Vorbis when the user picked no other.
TEST_P(SaveAsKind, SaveAsKeepsTheTagsAndTheRate) {
    const SaveAsCase& c = GetParam();
    testsupport::TempDir folder;
    const std::string file = folder / c.name, saved = folder / c.saved, log = folder / "errors.log";
    c.make(file);
    // No file viewer is asked to show the saved file: the run has none.
    writeProgramSettings(folder.path(), "<key>export.last_selected_filetypeindex</key><integer>" +
                                            std::to_string(c.typeRow) +
                                            "</integer><key>export.last_show_file_in_finder</key><false/>");
    RunningProgram morva(folder.path(), {c.name}, log);
    const auto window = windowTitled(std::string("Morva - ") + c.name, int(kStartSeconds));
    ASSERT_TRUE(window) << "the editor window did not open";
    saveAs(*window, saved);
    // The window follows the file once it is written.
    ASSERT_TRUE(windowTitled(std::string("Morva - ") + c.saved, int(kStartSeconds)))
        << "the save did not end; the program's alerts:\n"
        << alertsIn(log);
    const std::string shown = testsupport::runTool("ffprobe -v error -show_entries " + std::string(c.probe) +
                                                   " -of default=nw=1 '" + saved + "'")
                                  .output;
    for (const std::string& entry : c.shown)
        EXPECT_NE(shown.find(entry), std::string::npos) << "the saved file lacks " << entry << ":\n" << shown;
    EXPECT_EQ(alertsIn(log), "");
    quitWithCtrlQ(morva, *window);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SaveAsKind,
    ::testing::Values(SaveAsCase{"tagged.wav",
                                 [](const std::string& path) {
                                     tone("-ac 1 -c:a pcm_s16le -metadata title=Song -metadata artist=Band",
                                          path);
                                 },
                                 5,
                                 "copy.wav",
                                 "format_tags=title,artist",
                                 {"TAG:title=Song", "TAG:artist=Band"}},
                      SaveAsCase{"low.wav",
                                 [](const std::string& path) { tone("-ac 1 -ar 8000 -c:a pcm_s16le", path); },
                                 2,
                                 "low.ogg",
                                 "stream=codec_name,sample_rate",
                                 {"codec_name=vorbis", "sample_rate=8000"}}),
    [](const ::testing::TestParamInfo<SaveAsCase>& info) {
        std::string name;
        for (const char ch : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// Save As onto the very file the window stands for drops what Save would drop: it asks as Save
// does, naming it, and Cancel leaves the file byte for byte.
TEST_F(SaveAsKind, SaveAsOverTheOpenFileAsksAsSaveDoes) {
    testsupport::TempDir folder;
    const std::string file = folder / "take.wav", log = folder / "errors.log";
    recordedWave(file);
    const std::string before = testsupport::TempDir::readAll(file);
    writeProgramSettings(folder.path(), "<key>export.last_selected_filetypeindex</key><integer>5</integer>");
    RunningProgram morva(folder.path(), {"take.wav"}, log);
    const std::string title = "Morva - take.wav";
    const auto window = windowTitled(title, int(kStartSeconds));
    ASSERT_TRUE(window) << "the editor window did not open";
    // Changed, the window's title carries a mark, and the question's (its own) is told apart.
    press(*window, "ctrl+a ctrl+c ctrl+shift+v");
    ASSERT_TRUE(windowTitled(title + "*", int(kStartSeconds))) << "the mix did not change the document";
    saveAs(*window, file);
    const auto replace = windowTitled("Morva", int(kStartSeconds));
    ASSERT_TRUE(replace) << "the dialog did not ask to replace the file";
    press(*replace, "alt+y");
    const auto question = windowTitled(title, int(kStartSeconds));
    ASSERT_TRUE(question) << "Save As did not ask; the program's alerts:\n" << alertsIn(log);
    const std::string told = alertsIn(log);
    EXPECT_NE(told.find("cue points, names of cue points, loops and a broadcast description"),
              std::string::npos)
        << told;
    EXPECT_EQ(told.find("Save As\u2026 leaves"), std::string::npos) << "Save As offered itself:\n" << told;
    press(*question, "Escape");
    ASSERT_TRUE(waitUntil([&] { return !windowTitled(title, 0); }, kEndSeconds))
        << "Escape left the question up";
    EXPECT_EQ(testsupport::TempDir::readAll(file), before) << "a cancelled Save As changed the file";
    EXPECT_TRUE(windowTitled(title + "*", 0)) << "the document no longer counts as changed";
}

namespace {

struct QuestionCase {
    const char* name;
    const char* opened; // the file the program starts with; empty: an untitled window
    std::function<void(const std::string&)> make;
    bool intoDocument; // saved as a Morva document "work.mrv" first, which the window then stands for
    int typeRow;       // the Save As panel's type, as the settings remember it
    bool marker;       // the edit drops a marker; else the sound is mixed over itself
    const char* keys;  // what opens the Save As panel
    const char* saved; // the name given to its dialog
    const char* asked; // a word of the question, which Escape answers; empty: no question
    const char* probe; // what ffprobe shows of the saved file when none was asked
};

class SaveQuestions : public ProgramWithoutSound, public ::testing::WithParamInterface<QuestionCase> {};

} // namespace

// Every route of saving keeps the document's rate, where the type can hold it, and asks before a
// sound file leaves the markers out: the first Ctrl+S of a new document and Save As of a Morva
// document to WAVE ask, and Escape writes nothing and leaves the window changed.
TEST_P(SaveQuestions, SavesKeepTheRateAndAskAboutMarkers) {
    const QuestionCase& c = GetParam();
    testsupport::TempDir folder;
    const std::string saved = folder / c.saved, log = folder / "errors.log";
    if (c.make) c.make(folder / c.opened);
    writeProgramSettings(folder.path(), "<key>export.last_selected_filetypeindex</key><integer>" +
                                            std::to_string(c.typeRow) +
                                            "</integer><key>export.last_show_file_in_finder</key><false/>");
    const ino_t opened = *c.opened ? inodeOf(folder / c.opened) : 0;
    RunningProgram morva(folder.path(),
                         *c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{}, log);
    std::string title = std::string("Morva - ") + (*c.opened ? c.opened : "Untitled");
    const auto window = windowTitled(title, int(kStartSeconds));
    ASSERT_TRUE(window) << "the editor window did not open";
    if (*c.opened) {
        ASSERT_TRUE(waitForTheFileToComeIn(folder.path(), title));
    }
    if (c.intoDocument) {
        saveAsMorvaDocument(*window, folder / "work.mrv");
        title = "Morva - work.mrv";
        ASSERT_TRUE(windowTitled(title, int(kStartSeconds))) << "the document was not saved";
    }
    if (c.marker)
        dropMarker(*window, title);
    else
        mixOverItself(*window, title);
    saveAs(*window, saved, c.keys);
    if (saved == folder / c.opened) {
        const auto replace = windowTitled("Morva", int(kStartSeconds));
        ASSERT_TRUE(replace) << "the dialog did not ask to replace the file";
        press(*replace, "alt+y");
    }

    if (*c.asked) {
        // The question is a sheet titled as its window, whose own title carries the edited mark.
        const auto question = windowTitled(title, int(kStartSeconds));
        ASSERT_TRUE(question) << "the save did not ask; the program's alerts:\n" << alertsIn(log);
        const std::string told = alertsIn(log);
        for (const std::string& word : {std::string(c.asked), std::string("Save as Morva Document\u2026")})
            EXPECT_NE(told.find(word), std::string::npos) << "the question does not say \"" << word << "\":\n"
                                                          << told;
        press(*question, "Escape");
        ASSERT_TRUE(waitUntil([&] { return !windowTitled(title, 0); }, kEndSeconds))
            << "Escape left the question up";
        EXPECT_FALSE(std::filesystem::exists(saved)) << "a cancelled save wrote the file";
        EXPECT_TRUE(windowTitled(title + "*", 0)) << "the document no longer counts as changed";
        return;
    }
    const std::string savedTitle = std::string("Morva - ") + c.saved;
    ASSERT_TRUE(waitUntil([&] { return inodeOf(saved) != 0 && inodeOf(saved) != opened; }, kStartSeconds) &&
                windowTitled(savedTitle, int(kStartSeconds)))
        << "the save did not end; the program's alerts:\n"
        << alertsIn(log);
    EXPECT_NE(testsupport::runTool("ffprobe -v error -show_entries stream=codec_name,sample_rate -of "
                                   "default=nw=1 '" +
                                   saved + "'")
                  .output.find(c.probe),
              std::string::npos);
    EXPECT_EQ(alertsIn(log), "") << "the save asked or told something";
    quitWithCtrlQ(morva, *window);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, SaveQuestions,
    ::testing::Values(
        QuestionCase{
            "wave_at_24_kHz", "low.wav",
            [](const std::string& path) {
                ffmpeg("-f lavfi -i sine=f=440:sample_rate=24000:d=0.5 -c:a pcm_s16le '" + path + "'");
            },
            false, 5, false, "ctrl+shift+s", "copy.wav", "", "codec_name=pcm_s16le\nsample_rate=24000\n"},
        QuestionCase{"mp3_at_44_1_kHz_over_itself", "song.mp3",
                     [](const std::string& path) {
                         ffmpeg("-f lavfi -i sine=f=440:sample_rate=44100:d=0.5 -ac 2 -c:a libmp3lame '" +
                                path + "'");
                     },
                     false, 0, false, "ctrl+shift+s", "song.mp3", "", "codec_name=mp3\nsample_rate=44100\n"},
        QuestionCase{"untitled_with_a_marker",
                     "",
                     {},
                     false,
                     5,
                     true,
                     "ctrl+s",
                     "new.wav",
                     "cannot keep your markers",
                     ""},
        QuestionCase{"document_with_a_new_marker", "take.wav",
                     [](const std::string& path) { tone("-ac 1 -c:a pcm_s16le", path); }, true, 5, true,
                     "ctrl+shift+s", "work.wav", "cannot keep your markers", ""}),
    [](const ::testing::TestParamInfo<QuestionCase>& info) { return std::string(info.param.name); });
