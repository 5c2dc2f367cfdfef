// The wizard's frame as a page sees it, recording what the page asks of it: the header texts, the
// pages opened with the records handed over, and how often the window was hidden.
#pragma once

#include "discovery/IFrameHost.h"

#include <string>
#include <vector>

namespace cv::test {

class TRecordingHost : public IFrameHost {
public:
    void SetActivePage(int page) override { Active = page; }
    int GetActivePage() const override { return Active; }
    void SetHeader(const std::string& text) override { Header = text; }
    std::string GetHeader() const override { return Header; }
    void SetSubHeader(const std::string& text) override { SubHeader = text; }
    std::string GetSubHeader() const override { return SubHeader; }
    void Show() override {}
    void Hide() override {
        Hidden = true;
        ++Hides;
    }
    void OpenPage(int page, const TPageData& data) override {
        Opened.push_back(page);
        if (data)
            for (const auto& record : *data)
                Handed.push_back(record->Name);
    }
    void ReopenPage(int) override {}

    int Active = 0;
    std::string Header;
    std::string SubHeader;
    bool Hidden = false;
    int Hides = 0;
    std::vector<int> Opened;
    std::vector<std::string> Handed;
};

} // namespace cv::test
