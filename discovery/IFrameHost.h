// The wizard's frame as its pages see it: the main window implements it, the pages switch pages,
// set the header texts and show or hide the window through it. UI thread.
#pragma once

#include "discovery/uProductInfo.h"

#include <optional>
#include <string>

namespace cv {

enum TWizardPageIndex : int { PageUpdates = 0, PageProgress = 1, PageSettings = 2 };

// What a page is opened with: the update records to show or install, or nothing.
using TPageData = std::optional<TProductInfoArray>;

class IFrameHost {
public:
    virtual ~IFrameHost() = default;
    // Makes page the visible one, then brings the tray in line.
    virtual void SetActivePage(int page) = 0;
    virtual int GetActivePage() const = 0;
    virtual void SetHeader(const std::string& text) = 0;
    virtual std::string GetHeader() const = 0;
    virtual void SetSubHeader(const std::string& text) = 0;
    virtual std::string GetSubHeader() const = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // The page's InitPage with data, then SetActivePage.
    virtual void OpenPage(int page, const TPageData& data) = 0;
    // The page's ReinitPage, then SetActivePage.
    virtual void ReopenPage(int page) = 0;
};

// The page side the main window drives.
class IWizardPage {
public:
    virtual ~IWizardPage() = default;
    virtual int GetPageIndex() const = 0;
    virtual void InitPage(const TPageData& data) = 0;
    virtual void ReinitPage() = 0;
};

// Set by the update selection page's Settings button, read and cleared when the settings page
// closes: that page then returns to the update selection instead of hiding the window.
bool& ReturnToUpdatesPage();

} // namespace cv
