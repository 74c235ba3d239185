// Thousands of damaged bundles made from one saved bundle by changing its property lists the way
// a damaged disk or a crafted file would: values swapped for extremes, kinds changed, lines lost
// or doubled, files cut short, bytes flipped or moved. Every bundle that opens for editing must save and
// reopen, and a refused open must leave the bundle as it was. MORVA_BUNDLE_MUTATIONS and
// MORVA_BUNDLE_MUTATION_SEED run more or other mutations (scripts/fuzz-bundles.sh).
#include "BundleFixture.h"
#include "fuzz/BundleRoundTrip.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

const char* const kLists[] = {"metadata.plist", "clip/state.plist", "clip/channels/0/index.plist",
                              "clip/channels/1/index.plist"};

// Values at the edges of what each field of a kind may hold, and just beyond them.
const char* const kRealExtremes[] = {"0",      "-0",   "-1",    "0.5",    "1e-50", "1e-30", "768000",
                                     "768001", "1e12", "1e300", "-1e300", "nan",   "inf"};
const char* const kIntegerExtremes[] = {"0",
                                        "-1",
                                        "1",
                                        "2",
                                        "-2",
                                        "8",
                                        "9",
                                        "2147483647",
                                        "2147483648",
                                        "-2147483649",
                                        "4611686018427387903",
                                        "4611686018427387904",
                                        "9223372036854775806",
                                        "9223372036854775807",
                                        "-9223372036854775808"};

Int64 fromEnvironment(const char* name, Int64 fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoll(text, nullptr, 10) : fallback;
}

// Makes one change to a property list's text and says which.
class Mutator {
public:
    explicit Mutator(uint64_t seed) : m_random(seed) {}

    std::string mutate(std::string& text) {
        switch (pick(22)) {
        case 0:
            return cutShort(text);
        case 20:
        case 21:
            return moveBytes(text);
        case 1:
        case 2:
            return flipByte(text);
        case 3:
        case 4:
            return dropLine(text);
        case 5:
            return doubleLine(text);
        case 6:
        case 7:
            return changeKind(text);
        case 8:
        case 9:
        case 10:
        case 11:
            return renameEverywhere(text);
        default:
            return swapValue(text);
        }
    }

private:
    size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(m_random); }

    // The values of one kind, picked at random where the list holds both.
    std::vector<std::smatch> values(const std::string& text, bool& real) {
        static const std::regex kInteger("<integer>([^<]*)</integer>");
        static const std::regex kReal("<real>([^<]*)</real>");
        std::vector<std::smatch> integers, reals;
        for (std::sregex_iterator it(text.begin(), text.end(), kInteger), end; it != end; ++it)
            integers.push_back(*it);
        for (std::sregex_iterator it(text.begin(), text.end(), kReal), end; it != end; ++it)
            reals.push_back(*it);
        real = integers.empty() || (!reals.empty() && pick(2) == 0);
        return real ? reals : integers;
    }

    std::string extreme(bool real) {
        return real ? kRealExtremes[pick(std::size(kRealExtremes))]
                    : kIntegerExtremes[pick(std::size(kIntegerExtremes))];
    }

    std::string swapValue(std::string& text) {
        bool real = false;
        const auto found = values(text, real);
        if (found.empty()) return flipByte(text);
        const auto& value = found[pick(found.size())];
        const std::string replacement = extreme(real);
        const std::string was = value.str(1);
        text.replace(static_cast<size_t>(value.position(1)), static_cast<size_t>(value.length(1)),
                     replacement);
        return "value " + was + " -> " + replacement + " at " + std::to_string(value.position(0));
    }

    // A picked integer takes a new value under every key of its family (keys that end alike, as
    // "UID" and "previousRevisionUID" do), so ids stay linked to each other.
    std::string renameEverywhere(std::string& text) {
        static const std::regex kKeyed(R"(<key>([^<]*)</key>(\s*)<integer>([^<]*)</integer>)");
        std::vector<std::smatch> found;
        for (std::sregex_iterator it(text.begin(), text.end(), kKeyed), end; it != end; ++it)
            found.push_back(*it);
        if (found.empty()) return swapValue(text);
        const auto& picked = found[pick(found.size())];
        const std::string key = picked.str(1);
        const std::string family = key.substr(key.size() - std::min<size_t>(key.size(), 3));
        const std::string was = picked.str(3);
        const std::string replacement = extreme(false);
        std::string renamed;
        size_t copied = 0;
        for (const auto& match : found) {
            const std::string name = match.str(1);
            if (match.str(3) != was || name.size() < family.size() ||
                name.compare(name.size() - family.size(), family.size(), family) != 0)
                continue;
            const auto value = static_cast<size_t>(match.position(3));
            renamed += text.substr(copied, value - copied) + replacement;
            copied = value + static_cast<size_t>(match.length(3));
        }
        text = renamed + text.substr(copied);
        return "every *" + family + " of " + was + " -> " + replacement;
    }

    std::string changeKind(std::string& text) {
        bool real = false;
        const auto found = values(text, real);
        if (found.empty()) return dropLine(text);
        const auto& value = found[pick(found.size())];
        static const char* const kKinds[] = {
            "<real>%</real>", "<integer>%</integer>", "<string>%</string>", "<true/>", "<array/>", "<dict/>"};
        std::string replacement = kKinds[pick(std::size(kKinds))];
        if (const auto at = replacement.find('%'); at != std::string::npos)
            replacement.replace(at, 1, value.str(1));
        // The match points into text: read it before text changes.
        const std::string was = value.str(0);
        text.replace(static_cast<size_t>(value.position(0)), static_cast<size_t>(value.length(0)),
                     replacement);
        return "kind of " + was + " -> " + replacement;
    }

    // The start of every line.
    std::vector<size_t> lines(const std::string& text) {
        std::vector<size_t> starts{0};
        for (size_t at = text.find('\n'); at != std::string::npos && at + 1 < text.size();
             at = text.find('\n', at + 1))
            starts.push_back(at + 1);
        return starts;
    }

    std::string dropLine(std::string& text) {
        const auto starts = lines(text);
        const size_t line = pick(starts.size());
        const size_t end = line + 1 < starts.size() ? starts[line + 1] : text.size();
        const std::string dropped = text.substr(starts[line], end - starts[line]);
        text.erase(starts[line], end - starts[line]);
        return "dropped line " + std::to_string(line) + ": " + dropped;
    }

    std::string doubleLine(std::string& text) {
        const auto starts = lines(text);
        const size_t line = pick(starts.size());
        const size_t end = line + 1 < starts.size() ? starts[line + 1] : text.size();
        const std::string doubled = text.substr(starts[line], end - starts[line]);
        text.insert(starts[line], doubled);
        return "doubled line " + std::to_string(line) + ": " + doubled;
    }

    std::string cutShort(std::string& text) {
        const size_t length = pick(text.size() + 1);
        text.resize(length);
        return "cut to " + std::to_string(length) + " bytes";
    }

    // A run of bytes taken out and put back elsewhere, as a damaged copy may leave a list.
    std::string moveBytes(std::string& text) {
        if (text.size() < 2) return flipByte(text);
        const size_t length = 1 + pick(std::min<size_t>(16, text.size() - 1));
        const size_t from = pick(text.size() - length + 1);
        const std::string run = text.substr(from, length);
        text.erase(from, length);
        const size_t to = pick(text.size() + 1);
        text.insert(to, run);
        return "moved " + std::to_string(length) + " bytes from " + std::to_string(from) + " to " +
               std::to_string(to);
    }

    std::string flipByte(std::string& text) {
        if (text.empty()) return "nothing to flip";
        const size_t at = pick(text.size());
        text[at] = static_cast<char>(text[at] ^ (1 << pick(8)));
        return "flipped a bit of byte " + std::to_string(at);
    }

    std::mt19937_64 m_random;
};

// Saves sync every file they write, which on a disk costs far more than the round trip itself; in
// a folder on a memory file system (where there is one) thousands of round trips fit in a test run.
class BundleMutation : public BundleTest {
protected:
    void SetUp() override {
        BundleTest::SetUp();
        std::string pattern = "/dev/shm/morva-mutations-XXXXXX";
        if (::mkdtemp(pattern.data())) m_folder = pattern;
    }
    void TearDown() override {
        if (!m_folder.empty()) fs::remove_all(m_folder);
        BundleTest::TearDown();
    }
    Path at(const std::string& name) const {
        return m_folder.empty() ? bundlePath(name) : Path(m_folder + "/" + name);
    }

    std::string m_folder;
};

TEST_F(BundleMutation, EveryBundleThatOpensForEditingSavesAndReopensAndARefusedOneStaysAsItWas) {
    const Int64 count = fromEnvironment("MORVA_BUNDLE_MUTATIONS", 3000);
    const auto seed = static_cast<uint64_t>(fromEnvironment("MORVA_BUNDLE_MUTATION_SEED", 20261214));
    const Path bundleTemplate = at("Template.mrv");
    ASSERT_TRUE(fuzz::makeTemplateBundle(bundleTemplate));
    std::vector<std::string> originals;
    for (const char* list : kLists)
        originals.push_back(TempDir::readAll(bundleTemplate.m_value + "/" + list));

    Mutator mutator(seed);
    const Path bundle = at("Run.mrv");
    Int64 opened = 0;
    int failures = 0;
    for (Int64 run = 0; run < count && failures < 10; ++run) {
        fs::remove_all(bundle.m_value);
        fs::copy(bundleTemplate.m_value, bundle.m_value, fs::copy_options::recursive);
        const size_t list = run % std::size(kLists);
        std::string text = originals[list];
        std::string mutations = mutator.mutate(text);
        if (run % 3 == 0) mutations += "; " + mutator.mutate(text);
        TempDir::writeAll(bundle.m_value + "/" + kLists[list], text);
        const DirectoryContents before = contentsOf(bundle);

        const auto outcome = fuzz::exerciseBundle(bundle);
        const auto changes =
            outcome.openedForEditing ? std::vector<std::string>() : changesSince(before, bundle);
        opened += outcome.openedForEditing;
        if (outcome.broken.empty() && changes.empty()) continue;
        ++failures;
        ADD_FAILURE() << "seed " << seed << ", run " << run << ", " << kLists[list] << ": " << mutations
                      << "\n"
                      << (outcome.broken.empty() ? "a refused open changed " + changes.front()
                                                 : outcome.broken);
    }
    // The mutations must leave some bundles that open, or the round trip is never tried.
    EXPECT_GT(opened, count / 20) << "seed " << seed;
}

} // namespace
} // namespace vesk::test
