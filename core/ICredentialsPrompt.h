// The modal credentials prompt, behind an interface: the UI shows the dialog, tests answer in
// advance. The prompt only asks; what is done with the answer (the remembered-credentials storing
// step) belongs to its caller.
#pragma once

#include <optional>
#include <string>

namespace cv {

struct TCredentialsRequest {
    // The English message; the prompt translates it and then puts MessageArgument in for a "%s"
    // (the server key of the server prompt; empty for the Docstore prompt).
    std::string Message;
    std::string MessageArgument;
    // What the user name field starts with; the password field always starts empty.
    std::string UserName;
};

struct TCredentialsAnswer {
    std::string UserName;
    std::string Password;
    bool Remember = false; // "&Remember my password" was ticked
};

class ICredentialsPrompt {
public:
    virtual ~ICredentialsPrompt() = default;
    // UI thread; the caller holds CredentialsPromptLock. Shows the prompt modally (caption: the
    // product title) and returns the answer on OK, nothing on Cancel, Escape or the close box.
    virtual std::optional<TCredentialsAnswer> Ask(const TCredentialsRequest& request) = 0;
};

} // namespace cv
