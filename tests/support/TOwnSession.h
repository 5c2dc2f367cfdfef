// Runs the current test again in a child process with a login session of its own: a temporary
// profile (HOME, XDG_RUNTIME_DIR and the other XDG folders set before anything starts) and either a
// private session bus from dbus-run-session, which starts GVfs on demand, or no session bus at all.
// GIO chooses its file system once per process and GVfs keeps its mounts per session, so tests of
// network drives cannot share a process or a session.
#pragma once

namespace cv::test {

enum class TSessionBus { Private, None };

// True in the child: the caller goes on with the test's body there. False in the test itself, after
// the child has ended, its output has been passed on and its result has become the test's (a child
// that skipped skips the test); the caller returns then.
bool InOwnSession(TSessionBus bus);

} // namespace cv::test
