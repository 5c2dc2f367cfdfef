// cvmsiexec: the Windows Installer's msiexec on Linux.
#include "uMsiExec.h"

int main(int argc, char** argv) {
    // The exit status keeps the low 8 bits of msiexec's code (see TMsiExitCode).
    return cv::RunMsiExec(std::vector<std::string>(argv + 1, argv + argc)) % 256;
}
