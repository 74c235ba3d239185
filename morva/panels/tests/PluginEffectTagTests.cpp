/*
 * Checks which plug-in pluginForTag() picks for an effect tag and a channel count, using the
 * plug-ins really installed. One shared list feeds both tests: the first looks tags up in all of
 * it, the second in a copy with one vendor's plug-ins taken out. The expected URIs therefore hold
 * only where those sets are installed.
 */
#include "morva/panels/PluginEffectTags.h"

#include <gtest/gtest.h>

namespace {

// The plug-ins installed on this machine (the install script brings the mda, x42 and swh sets).
const std::vector<vesk::AudioComponentDescription>& installed() {
    // Enumerated once, on first use; the reference handed out stays valid for later calls.
    static const auto descriptions = vesk::utils::audio::enumerateAllAudioUnits();
    return descriptions;
}

std::string chosen(int tag, int channels) {
    const auto description = pluginForTag(tag, channels, installed());
    return description ? description->uri : "none";
}

TEST(PluginEffectTags, EachTagFindsTheFirstInstalledCandidateWithTheDocumentsChannels) {
    struct Case {
        int tag, channels;
        std::string uri;
    };
    const std::string mda = "http://drobilla.net/plugins/mda/", x42 = "http://gareus.org/oss/lv2/",
                      swh = "http://plugin.org.uk/swh-plugins/";
    // The channel count can change the pick or leave none: tag 1 gives Delay on two channels and
    // delay_l on one, while tag 13 gives Ambience on two and nothing on one.
    for (const Case& c : std::vector<Case>{
             {1, 2, mda + "Delay"},
             {1, 1, swh + "delay_l"},
             {2, 1, swh + "foverdrive"},
             {3, 1, x42 + "fil4#mono"},
             {11, 2, x42 + "fil4#stereo"},
             {4, 2, x42 + "dpl#stereo"},
             {5, 1, x42 + "darc#mono"},
             {13, 2, mda + "Ambience"},
             {13, 1, "none"},
             {14, 1, x42 + "nodelay"},
             {16, 2, mda + "RezFilter"},
             {17, 2, "none"},
             {0, 2, "none"},
             {18, 1, "none"},
         })
        EXPECT_EQ(chosen(c.tag, c.channels), c.uri) << "tag " << c.tag << " on " << c.channels << " channels";
}

TEST(PluginEffectTags, ALaterCandidateServesWhenTheFirstIsMissing) {
    const auto withoutX42 = [] {
        std::vector<vesk::AudioComponentDescription> descriptions;
        for (const auto& description : installed())
            if (description.uri.find("gareus.org") == std::string::npos) descriptions.push_back(description);
        return descriptions;
    }();
    // With the full list this tag and channel count give dpl#stereo, which the filter removed.
    const auto limiter = pluginForTag(4, 2, withoutX42);
    ASSERT_TRUE(limiter);
    EXPECT_EQ(limiter->uri, "http://drobilla.net/plugins/mda/Limiter");
    EXPECT_FALSE(pluginForTag(3, 2, withoutX42));
}

} // namespace
