#include "core/uCredentialsPromptLock.h"

namespace cv {

TCredentialsPromptLock& CredentialsPromptLock() {
    static TCredentialsPromptLock lock;
    return lock;
}

} // namespace cv
