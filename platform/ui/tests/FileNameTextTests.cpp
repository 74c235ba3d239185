#include "platform/ui/FileNameText.h"

#include <gtest/gtest.h>

#include <string>

// Any name the file system holds comes back byte for byte; a valid one is plain text.
TEST(FileNameText, EveryNameComesBackByteForByte) {
    const std::string names[] = {
        "/music/take.wav",
        "/music/caf\xc3\xa9.wav",           // UTF-8
        "/music/caf\xe9.wav",               // Latin-1
        "/music/\xc3",                      // cut short
        "/music/\xc0\xaf.wav",              // overlong "/"
        "/music/\xed\xa0\x80.wav",          // an encoded surrogate
        "/music/\xf0\x9f\x8e\xb5 \xff.wav", // a character past U+FFFF beside a stray byte
        std::string("/two\nlines", 10),
    };
    for (const std::string& name : names) {
        const QString text = uip::fileNameText(name);
        EXPECT_EQ(uip::fileNameBytes(text), name) << name;
        if (QString::fromUtf8(name).toStdString() == name) {
            EXPECT_EQ(text, QString::fromUtf8(name)) << name;
        }
    }
    EXPECT_EQ(uip::fileNameText("caf\xe9"), QStringLiteral("caf") + QChar(0xDCE9));
    // Shown, the byte reads as the replacement character.
    EXPECT_EQ(uip::readableFileName(uip::fileNameText("caf\xe9.wav")), QStringLiteral("caf\uFFFD.wav"));
    // A lone surrogate that stands for no byte has none to give back.
    EXPECT_EQ(uip::fileNameBytes(QStringLiteral("a") + QChar(0xD800)), "a\xef\xbf\xbd");
}

// The address handed to a file manager names the file's own bytes, whatever they are.
TEST(FileNameText, AFilesAddressNamesItsBytes) {
    const struct {
        std::string name;
        const char* address;
    } cases[] = {
        {"/music/caf\xe9.wav", "file:///music/caf%E9.wav"},
        {"/music/caf\xc3\xa9 #1.wav", "file:///music/caf%C3%A9%20%231.wav"},
        {"/music/50%?.wav", "file:///music/50%25%3F.wav"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uip::localFileUrl(uip::fileNameText(c.name)).toString(QUrl::FullyEncoded).toStdString(),
                  c.address)
            << c.name;
    }
}
