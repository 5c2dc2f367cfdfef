// The progress page as a plain record, for driving the installation run without widgets.
#pragma once

#include "install/IProgressView.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cv::test {

// Stands in for the progress page by storing every call in public fields, so a test can read back
// what the run showed; nothing is drawn, which is why Repaint does nothing.
class TTestProgressView : public IProgressView {
public:
    void ClearStatus() override { Lines.clear(); }
    void AddStatusLine(const std::string& line) override { Lines.push_back(line); }
    // With no line yet, the text starts the first line instead of being lost.
    void AppendToLastLine(const std::string& text) override {
        if (Lines.empty())
            Lines.push_back(text);
        else
            Lines.back() += text;
    }
    std::vector<std::string> StatusLines() const override { return Lines; }
    void SetBytesText(const std::string& text) override { Bytes = text; }
    void SetSpeedText(const std::string& text) override { Speed = text; }
    void SetProgressMax(std::int64_t maximum) override { Maximum = maximum; }
    void SetProgressPosition(std::int64_t position) override { Position = position; }
    void SetCancelCaption(const std::string& caption) override { Caption = caption; }
    void SetPageEnabled(bool enabled) override { Enabled = enabled; }
    void SetBusyCursor(bool busy) override {
        Busy = busy;
        // EverBusy stays true once any call set the cursor busy, so a test can still see the busy
        // phase after the run reset the cursor.
        EverBusy = EverBusy || busy;
    }
    void Repaint() override {}

    std::vector<std::string> Lines;
    std::string Bytes;
    std::string Speed;
    std::int64_t Maximum = 0;
    std::int64_t Position = 0;
    std::string Caption;
    // Starts enabled, so false here can only come from a SetPageEnabled(false) call.
    bool Enabled = true;
    bool Busy = false;
    bool EverBusy = false;
};

} // namespace cv::test
