// The credentials a download worker logs in with when a server refuses it: those remembered for the
// server, else the user's answer to the credentials prompt, remembered when the user ticks that.
//
// The server key is scheme and host name joined by "://" (TDownThread::Server); an empty key has
// nothing remembered and remembers nothing, since it would name every server's credentials at once.
#pragma once

#include <optional>
#include <string>

namespace cv {

// UI thread: a worker reaches it through a hand-over. Holds CredentialsPromptLock from the lookup
// until the prompt is gone. userName is in/out: a name handed in selects whose remembered
// credentials count and starts the prompt with the drive's user name. False when the user declined
// or no prompt is installed. Remembering an answer may fail without failing the answer: saveError
// then holds why (the log has a line too).
bool AskDownloadCredentials(const std::string& server, std::string& userName, std::string& password,
                            std::optional<std::string>& saveError);

// UI thread: the user name an HTTP request hands in, the drive's user name. It comes from
// Config().docstore.username, which is why it is read here, in the hand-over, and not by the worker
// thread. (An FTP login hands in none.)
std::string DownloadUserName();

// Any thread: forgets the server's remembered credentials once the server refused them.
void ForgetDownloadCredentials(const std::string& server);

} // namespace cv
