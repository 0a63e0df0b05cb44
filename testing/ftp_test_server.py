#!/usr/bin/python3
"""An FTP server for the tests: pyftpdlib on 127.0.0.1 and a free port, one account whose home is
the folder given, plain or with TLS (explicit AUTH TLS, or implicit from the first byte), optionally
throttled, and optionally refusing data connections that do not resume a TLS session of the
log-on (as vsftpd's require_ssl_reuse and ProFTPD do by default), with a 425 reply. Under TLS 1.3
the server then hands out its session tickets in one of two ways (--require-session-reuse):
"reusable": on the control connection only, each good for any number of data connections (ProFTPD
hands out none on an upload's data connection); "once": each ticket resumes one connection only, and
each data connection brings a new one (OpenSSL's protection against replays). Prints the port on its
first line of output and runs until its standard input closes.

Run with Debian's own interpreter (/usr/bin/python3): pyftpdlib and pyOpenSSL are Debian's packages.
"""
import argparse
import ctypes
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def handler_class(args):
    if not args.certificate:
        base = FTPHandler
    else:
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler

    class Handler(base):
        # A refused log-on is answered at once (pyftpdlib waits 3 s by default).
        auth_failed_timeout = 0

    if args.require_session_reuse:
        Handler.dtp_handler = session_reusing_data_handler(Handler.dtp_handler,
                                                           args.require_session_reuse == 'reusable')
    if args.certificate:
        Handler.certfile = args.certificate
        Handler.keyfile = args.key
        Handler.ssl_context = None
        if args.require_session_reuse == 'once':
            take_each_ticket_once(Handler.get_ssl_context())
        if args.implicit:
            def handle(self):
                # TLS from the first byte: the greeting already goes through it.
                self.secure_connection(self.ssl_context)
                base.handle(self)
            Handler.handle = handle
    if args.banner is not None:
        Handler.banner = args.banner
    if args.rate > 0:
        class Throttled(ThrottledDTPHandler):
            read_limit = args.rate
            write_limit = args.rate
        Handler.dtp_handler = Throttled
    return Handler


def take_each_ticket_once(context):
    """OpenSSL's server keeps its TLS 1.3 tickets and drops each once it was used when it allows early
    data (its protection against replays)."""
    from OpenSSL._util import lib
    lib.SSL_CTX_set_max_early_data(context._context, 16384)


def hand_out_no_tickets(connection):
    """No TLS 1.3 session ticket on this connection (pyOpenSSL has no call for it: the system's
    libssl, which it uses too, is asked directly)."""
    from OpenSSL._util import ffi
    libssl = ctypes.CDLL("libssl.so.3")
    libssl.SSL_set_num_tickets.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
    libssl.SSL_set_num_tickets(int(ffi.cast("uintptr_t", connection._ssl)), 0)


def session_reusing_data_handler(base, tickets_on_control_only):
    from OpenSSL import SSL
    from OpenSSL._util import lib

    class SessionReusingDTP(base):
        """Refuses a transfer whose data connection shook hands without resuming a session."""
        refused = False

        def secure_connection(self, ssl_context):
            base.secure_connection(self, ssl_context)
            if tickets_on_control_only and isinstance(self.socket, SSL.Connection):
                hand_out_no_tickets(self.socket)

        def handle_ssl_established(self):
            self.refused = not lib.SSL_session_reused(self.socket._ssl)
            self.refuse_if_due()

        # A transfer begins here when it sends (after its producer was pushed) or receives.
        def close_when_done(self):
            base.close_when_done(self)
            self.refuse_if_due()

        def enable_receiving(self, type, cmd):
            base.enable_receiving(self, type, cmd)
            self.refuse_if_due()

        def refuse_if_due(self):
            if self.refused and self.cmd is not None and not self._closed:
                self._resp = ("425 Unable to build data connection: TLS session of data connection not "
                              "resumed", logging.info)
                self.close()

    return SessionReusingDTP


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--home', required=True)
    parser.add_argument('--user', default='tester')
    parser.add_argument('--password', default='secret')
    parser.add_argument('--certificate')
    parser.add_argument('--key')
    parser.add_argument('--implicit', action='store_true')
    parser.add_argument('--banner')
    parser.add_argument('--rate', type=int, default=0, help='data bytes per second each way; 0: unlimited')
    parser.add_argument('--require-session-reuse', choices=['reusable', 'once'])
    parser.add_argument('--verbose', action='store_true')
    args = parser.parse_args()

    logging.basicConfig(level=logging.DEBUG if args.verbose else logging.ERROR, stream=sys.stderr)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.home, perm='elradfmwMT')
    handler = handler_class(args)
    handler.authorizer = authorizer
    server = FTPServer(('127.0.0.1', 0), handler)
    print(server.socket.getsockname()[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever(handle_exit=False)


if __name__ == '__main__':
    main()
