/*
 * Finds the credentials a download worker logs in with, on the UI thread under
 * CredentialsPromptLock. AskDownloadCredentials tries those saved for the server key first, then
 * the installed prompt, and saves an answer the user chose to remember. The other two routines
 * read the drive's user name and drop a server's saved credentials.
 */
#include "transfer/uDownCredentials.h"

#include "core/ICredentialsPrompt.h"
#include "core/uConfig.h"
#include "core/uCredentialsPromptLock.h"
#include "core/uLogger.h"
#include "core/uServices.h"
#include "core/uTranslate.h"

#include <exception>
#include <mutex>

namespace cv {
namespace {

constexpr const char* ServerPromptMessage =
    "The server %s requires authentication. Please provide your credentials.";
// Remembered credentials without a user name are stored under this text.
constexpr const char* EmptyUserNameText = "User name:";

} // namespace

bool AskDownloadCredentials(const std::string& server, std::string& userName, std::string& password,
                            std::optional<std::string>& saveError) {
    // The lock is held across lookup, prompt and save. A second caller waits, and its lookup then
    // sees what the first one saved.
    std::lock_guard lock(CredentialsPromptLock());
    const bool handedInName = !userName.empty();
    if (!server.empty() && LoadCredentials(server, userName, password))
        return true;
    ICredentialsPrompt* prompt = Services().CredentialsPrompt;
    if (!prompt)
        return false;
    const std::optional<TCredentialsAnswer> answer = prompt->Ask(TCredentialsRequest{
        ServerPromptMessage, server, handedInName ? Config().docstore.username : std::string()});
    if (!answer)
        return false;
    userName = answer->UserName;
    password = answer->Password;
    if (answer->Remember && !server.empty()) {
        // An empty name is saved under the translated placeholder text, and userName carries that
        // text back to the caller as well.
        if (userName.empty())
            userName = gettext(EmptyUserNameText);
        try {
            SaveCredentials(server, userName, password);
        } catch (const std::exception& error) {
            // The line names the worker's unit and routine: the step is the worker's, whichever file
            // holds it.
            LogError("uDownThread", "AskForCredentials",
                     std::string("Error saving credentials: ") + error.what());
            // The answer still counts: the function returns true, and only saveError reports the
            // failure.
            saveError = error.what();
        }
    }
    return true;
}

std::string DownloadUserName() {
    return Config().docstore.username;
}

void ForgetDownloadCredentials(const std::string& server) {
    ClearCredentials(server);
}

} // namespace cv
