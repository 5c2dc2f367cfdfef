#include "core/uCrackURL.h"

#include <gtest/gtest.h>

using namespace cv;

TEST(CrackURLTest, SplitsIntoTheSixDecodedComponents) {
    TURLComponents parts;
    ASSERT_TRUE(
        CrackURL("https://us%65r:p%40ss@Updates.Example.com:8443/dir%20x/update.xml?a=1&b=%41#top", parts));
    EXPECT_EQ(parts, (TURLComponents{{"scheme", "https"},
                                     {"hostname", "Updates.Example.com"},
                                     {"username", "user"},
                                     {"password", "p@ss"},
                                     {"urlpath", "/dir x/update.xml"},
                                     {"extrainfo", "?a=1&b=A#top"}}));
}

TEST(CrackURLTest, MissingPartsAreEmpty) {
    TURLComponents parts;
    ASSERT_TRUE(CrackURL("ftp://files.example.com", parts));
    EXPECT_EQ(parts, (TURLComponents{{"scheme", "ftp"},
                                     {"hostname", "files.example.com"},
                                     {"username", ""},
                                     {"password", ""},
                                     {"urlpath", "/"},
                                     {"extrainfo", ""}}));
}

TEST(CrackURLTest, TableOfInputs) {
    struct Case {
        const char* url;
        bool splits;
        const char* scheme;
        const char* host;
    };
    for (const Case& c : {
             Case{"example.com/update.xml", false, "", ""},
             Case{"", false, "", ""},
             Case{"localhost:8080/update.xml", false, "", ""},
             Case{"htt://host/x", true, "htt", "host"},
             Case{"ftps://host/pub/f.msi", true, "ftps", "host"},
             Case{"http://[::1]:81/x", true, "http", "[::1]"},
             Case{"http://host/with blank/x", true, "http", "host"},
         }) {
        TURLComponents parts{{"stale", "value"}};
        EXPECT_EQ(CrackURL(c.url, parts), c.splits) << c.url;
        if (c.splits) {
            EXPECT_EQ(parts["scheme"], c.scheme) << c.url;
            EXPECT_EQ(parts["hostname"], c.host) << c.url;
            EXPECT_EQ(parts.size(), 6u) << c.url;
        } else {
            EXPECT_TRUE(parts.empty()) << c.url;
        }
    }
}

TEST(CrackURLTest, ComponentsLongerThanTheirBuffersDoNotSplit) {
    TURLComponents parts;
    EXPECT_TRUE(CrackURL("http://h/" + std::string(2047, 'p'), parts));
    EXPECT_FALSE(CrackURL("http://h/" + std::string(2048, 'p'), parts));
    EXPECT_TRUE(parts.empty());
    EXPECT_FALSE(CrackURL("http://" + std::string(257, 'h') + "/", parts));
    EXPECT_FALSE(CrackURL("http://h/?" + std::string(2048, 'q'), parts));
}
