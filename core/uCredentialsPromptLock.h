// The process-wide lock held around every credentials prompt, from before the stored-credentials
// lookup until the dialog is gone, so that a request made while a prompt is being answered finds
// what that prompt remembered.
#pragma once

#include <mutex>

namespace cv {

// Recursive: both prompts run on the UI thread, and a modal prompt processes messages, so a second
// request can reach the same thread while the first prompt is open.
using TCredentialsPromptLock = std::recursive_mutex;

// Any thread. Created at the first call (start-up calls it once before any window exists).
TCredentialsPromptLock& CredentialsPromptLock();

} // namespace cv
