"""A loopback FTP server for the tests (pyftpdlib).

Serves --root on 127.0.0.1 at a free port and prints "PORT <n>" once it listens. It ends when its
standard input closes, so it never outlives the test that started it.

  --anonymous            allow the anonymous login (read-only)
  --user NAME:PASSWORD   an account with read access to the root (repeatable)
  --no-size              answer SIZE with 502, as servers that cannot tell a size do
  --login-folder PATH    every login starts in this folder below the root (as a server that puts
                         users in their home folder), not in the root itself
"""
import argparse
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--anonymous", action="store_true")
    parser.add_argument("--user", action="append", default=[])
    parser.add_argument("--no-size", action="store_true")
    parser.add_argument("--login-folder", default="")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    if args.anonymous:
        authorizer.add_anonymous(args.root, perm="elr")
    for entry in args.user:
        name, password = entry.split(":", 1)
        authorizer.add_user(name, password, args.root, perm="elr")

    class Handler(FTPHandler):
        def on_login(self, username):
            if args.login_folder:
                self.fs.cwd = "/" + args.login_folder.strip("/")

    Handler.authorizer = authorizer
    Handler.passive_ports = None
    Handler.auth_failed_timeout = 0
    if args.no_size:
        Handler.proto_cmds = dict(FTPHandler.proto_cmds)
        del Handler.proto_cmds["SIZE"]

    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.address[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
