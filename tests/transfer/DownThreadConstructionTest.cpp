#include "transfer/uDownThread.h"

#include "support/TLogCapture.h"

#include <gtest/gtest.h>

using namespace cv;

TEST(DownThreadConstructionTest, SchemeDecidesProtocolServerAndFallback) {
    struct Case {
        std::string url;
        std::string expectedURL;
        TProtocol protocol;
        std::string server;
        bool warned;
    };
    for (const Case& c : {
             Case{"http://upd.example.com/u.xml", "http://upd.example.com/u.xml", TProtocol::HTTP,
                  "http://upd.example.com", false},
             Case{"https://upd.example.com:8443/u.xml", "https://upd.example.com:8443/u.xml", TProtocol::HTTP,
                  "https://upd.example.com", false},
             Case{"ftp://files.example.com/p.msi", "ftp://files.example.com/p.msi", TProtocol::FTP,
                  "ftp://files.example.com", false},
             Case{"ftps://files.example.com/p.msi", "ftps://files.example.com/p.msi", TProtocol::FTP,
                  "ftps://files.example.com", false},
             // A fragment of a known scheme is kept; the transfer then fails on its own.
             Case{"htt://h.example.com/x", "htt://h.example.com/x", TProtocol::HTTP, "htt://h.example.com",
                  false},
             // An unknown scheme: "http://" in front, but the server keeps the scheme as written.
             Case{"gopher://h.example.com/x", "http://gopher://h.example.com/x", TProtocol::HTTP,
                  "gopher://h.example.com", true},
             // Without a scheme the URL does not split: prefix, warning, no server.
             Case{"upd.example.com/update.xml", "http://upd.example.com/update.xml", TProtocol::HTTP, "",
                  true},
         }) {
        // A fresh capture per case, so each case sees only its own warnings.
        test::TLogCapture log;
        const auto worker = TDownThread::Create(c.url, TDownSettings{});
        EXPECT_EQ(worker->URL(), c.expectedURL) << c.url;
        EXPECT_EQ(worker->Protocol(), c.protocol) << c.url;
        EXPECT_EQ(worker->Server(), c.server) << c.url;
        const std::vector<std::string> expected =
            c.warned ? std::vector<std::string>{"Unable to determine scheme from " + c.expectedURL +
                                                ", falling back to HTTP"}
                     : std::vector<std::string>{};
        EXPECT_EQ(log.Lines("WARNING"), expected) << c.url;
        EXPECT_EQ(worker->ResultCode, 0);
        EXPECT_EQ(worker->ErrorText, "");
    }
}
