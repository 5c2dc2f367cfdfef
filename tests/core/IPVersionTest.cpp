#include "core/uIPVersion.h"

#include "core/uServices.h"
#include "platform/linux/TLinuxAddressProbe.h"
#include "support/TLogCapture.h"
#include "support/TScriptedAddressProbe.h"
#include "support/TServicesFixture.h"

#include <gtest/gtest.h>

using namespace cv;

namespace {

class IPVersionTest : public test::TServicesFixture {
protected:
    void SetUp() override { Services().AddressProbe = &FProbe; }
    test::TScriptedAddressProbe FProbe;
    test::TLogCapture FLog;
};

} // namespace

TEST_F(IPVersionTest, MapsEveryAnswerWithItsLogLine) {
    struct Case {
        int answer;
        bool ipv6;
        std::string line;
    };
    for (const Case& c : {
             Case{4, false, "[INFO]\tGetIPVersionFromHost-> CVNet: Server supports IPv4.\r\n"},
             Case{6, true, "[INFO]\tGetIPVersionFromHost -> CVNet: Server supports IPv6.\r\n"},
             Case{10, true,
                  "[INFO]\tGetIPVersionFromHost -> CVNet: Server supports IPv4 & IPv6. Setting to IPv6.\r\n"},
             Case{-1, false,
                  "[WARNING]\tGetIPVersionFromHost -> CVNet: GetAddrInfo failed. Falling back to IPv4.\r\n"},
             Case{-2, false,
                  "[WARNING]\tGetIPVersionFromHost -> CVNet: Hostname was empty. Falling back to IPv4.\r\n"},
             Case{
                 -3, false,
                 "[WARNING]\tGetIPVersionFromHost-> CVNet: Neither IPv4 nor IPv6 were found. Falling back to "
                 "IPv4.\r\n"},
             Case{7, false, ""},
         }) {
        FProbe.Answer = c.answer;
        FLog.Reset();
        EXPECT_EQ(GetIPVersionFromHost("https://updates.example.com:8443/x/update.xml"), c.ipv6) << c.answer;
        EXPECT_EQ(FLog.LinesWithoutTime(), c.line) << c.answer;
    }
    EXPECT_EQ(FProbe.Hosts.front(), "updates.example.com");
}

TEST_F(IPVersionTest, UrlThatDoesNotSplitFallsBackWithOneWarning) {
    for (const char* url : {"", "updates.example.com/update.xml"}) {
        FLog.Reset();
        EXPECT_FALSE(GetIPVersionFromHost(url));
        EXPECT_EQ(FLog.LinesWithoutTime(),
                  "[WARNING]\tGetIPVersionFromHost -> CVNet: CrackURL failed. Falling back to IPv4.\r\n");
    }
    EXPECT_TRUE(FProbe.Hosts.empty());
}

TEST_F(IPVersionTest, ErrorOfTheProbeIsLoggedAndFallsBack) {
    FProbe.Throw = true;
    EXPECT_FALSE(GetIPVersionFromHost("http://srv.example.com/"));
    EXPECT_EQ(FLog.LinesWithoutTime(),
              "[ERROR]\tGetIPVersionFromHost -> CVNet: Error getting IP Version of server "
              "srv.example.com: resolver exploded. Falling back to IPv4\r\n");
}

TEST(LinuxAddressProbeTest, AnswersByTheFamiliesFound) {
    TLinuxAddressProbe probe;
    EXPECT_EQ(probe.GetIPVersion("127.0.0.1"), 4);
    EXPECT_EQ(probe.GetIPVersion("::1"), 6);
    EXPECT_EQ(probe.GetIPVersion("[::1]"), 6);
    EXPECT_EQ(probe.GetIPVersion(""), -2);
    EXPECT_EQ(probe.GetIPVersion("[]"), -2);
}
