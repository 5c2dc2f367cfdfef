// The start-up sequence that the main window's creation runs, the command line, and the store
// writes of shut-down. The window side of each step goes through IStartupHost, so that the sequence
// runs in tests without widgets. UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cv {

// What the start-up sequence needs of the main window.
class IStartupHost {
public:
    virtual ~IStartupHost() = default;
    // Translates the window's own texts.
    virtual void TranslateWindow() = 0;
    // Window caption and tray hint.
    virtual void SetProductTitle(const std::string& title) = 0;
    // The caption of MenuIdleAbout.
    virtual void SetAboutCaption(const std::string& caption) = 0;
    // Loads the logo and the icons from the theme folder.
    virtual void ApplyTheme() = 0;
    // Creates the update search, registers the window's start and end events, switches it on.
    virtual void CreateUpdateSearch() = 0;
    // The check mark of MenuAutoUpdate.
    virtual void SetAutoUpdateMark(bool checked) = 0;
    // Creates the wizard's pages.
    virtual void InitFrames() = 0;
    // Takes the update search's current list (from the cached document) as the installable updates.
    virtual void ShowCachedUpdates() = 0;
    // The page's ReinitPage, and the page becomes the visible one.
    virtual void ReopenPage(int page) = 0;
    virtual void RefreshTray() = 0;
    virtual void Show() = 0;
    // Starts an update check at once.
    virtual void CheckNow() = 0;
    // On the settings page: the "Connection" tab becomes the active one, the focus goes into the
    // update server's address.
    virtual void FocusUpdateServerURL() = 0;
    // Maps the Docstore again when the user asked for that (step B15).
    virtual void RestoreDocstore() = 0;
};

// Help and Version are answered by the program before anything starts (no lock, no log, no window).
enum class TCommand { None, Configure, Now, Help, Version };

// The first argument (program name excluded) decides; the comparison is case-sensitive, further
// arguments and unknown ones are ignored.
TCommand ParseCommandLine(const std::vector<std::string>& arguments);

// The first-run notice is due when the server address is exactly "http://" and the settings root
// has no value "icheck".
bool FirstRunNoticeDue(const std::string& updateServerUrl, bool icheckExists);

class TStartupSequence {
public:
    // arguments: the command line without the program name.
    TStartupSequence(IStartupHost& host, std::vector<std::string> arguments);

    // Runs the steps in order. The first-run notice ends the sequence for this run. A settings store
    // that cannot be opened makes the fatal stop.
    void Run();

private:
    // True when the notice was shown (the rest of the sequence is skipped then).
    bool FirstRunNotice();
    void RunCommandLine();
    void DeleteInstallerLog();

    IStartupHost& FHost;
    std::vector<std::string> FArguments;
};

// Quit: keeps the Docstore user name of this run as "savedusername" in the settings root. A write
// the store refuses is logged; quitting goes on.
void SaveUserNameAtQuit();

} // namespace cv
