// The progress page as the installation run sees it: the running status text, the two labels, the
// bar, the Cancel button, the page's enabled state and the application's cursor. The Qt page
// implements it; tests use a plain one. UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cv {

class IProgressView {
public:
    virtual ~IProgressView() = default;

    virtual void ClearStatus() = 0;
    // A new last line.
    virtual void AddStatusLine(const std::string& line) = 0;
    // The last line followed by text; with no line yet, text becomes the first line.
    virtual void AppendToLastLine(const std::string& text) = 0;
    virtual std::vector<std::string> StatusLines() const = 0;

    virtual void SetBytesText(const std::string& text) = 0;
    virtual void SetSpeedText(const std::string& text) = 0;
    // Byte counts; they may pass what an int holds.
    virtual void SetProgressMax(std::int64_t maximum) = 0;
    virtual void SetProgressPosition(std::int64_t position) = 0;

    // The Cancel button's caption ("&Cancel", "&Close", "&Finish"), already translated.
    virtual void SetCancelCaption(const std::string& caption) = 0;
    virtual void SetPageEnabled(bool enabled) = 0;
    // The hourglass for the whole application while a package installs.
    virtual void SetBusyCursor(bool busy) = 0;
    // Paints what changed now, before a long step.
    virtual void Repaint() = 0;
};

} // namespace cv
