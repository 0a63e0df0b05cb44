#!/usr/bin/python3
"""A mail server for the tests, on 127.0.0.1 with a free port (aiosmtpd; Debian's python3-aiosmtpd).

    smtp_peer.py FOLDER [--tls none|starttls|implicit] [--user U --password P [--mechanism M]] [--hang]
    smtp_peer.py --summarize FILE

The server prints its port on the first line of standard output. Each message it accepts is kept
as FOLDER/message-N.eml (the bytes as received) with FOLDER/message-N.json, what Python's email
package reads from it. FOLDER/events.log lists what the clients did (EHLO, with " tls" once the
connection is secured, AUTH, MAIL, RCPT, DATA), one line each. Recipients whose address starts
with "nobody@" are refused. The user name and the password are compared as UTF-8; --mechanism
offers only that log-in method (PLAIN or LOGIN) instead of both. With --tls the server makes itself a self-signed certificate for localhost and 127.0.0.1. With --hang
it listens but never accepts, so that a client waits for the greeting in vain.
"""
import argparse
import asyncio
import email
import email.policy
import hashlib
import json
import logging
import os
import socket
import ssl
import subprocess
import sys
import time
import warnings

from aiosmtpd.smtp import SMTP, AuthResult


def summarize(raw):
    message = email.message_from_bytes(raw, policy=email.policy.default)
    defects = [str(d) for d in message.defects]
    for name in ("From", "To", "Subject"):
        defects += ["%s: %s" % (name, d) for d in getattr(message[name], "defects", ())]
    sender = message["From"].addresses[0] if message["From"] else None
    parts = []
    for part in message.walk():
        if part.is_multipart():
            continue
        defects += [str(d) for d in part.defects]
        payload = part.get_payload(decode=True) or b""
        entry = {
            "content_type": part.get_content_type(),
            "charset": part.get_content_charset(),
            "filename": part.get_filename(),
            "disposition": part.get_content_disposition(),
            "sha256": hashlib.sha256(payload).hexdigest(),
            "size": len(payload),
        }
        if part.get_content_maintype() == "text":
            entry["text"] = part.get_content()
        parts.append(entry)
    lines = raw.split(b"\r\n")
    return {
        "header_names": list(message.keys()),
        "subject": str(message["Subject"] or ""),
        "from_name": sender.display_name if sender else "",
        "from_address": sender.addr_spec if sender else "",
        "to": [{"name": a.display_name, "address": a.addr_spec} for a in message["To"].addresses]
        if message["To"] else [],
        "parts": parts,
        "defects": defects,
        "longest_line": max(len(line) for line in lines),
        "bare_line_feeds": raw.count(b"\n") - raw.count(b"\r\n"),
    }


class Handler:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    def log(self, text):
        with open(os.path.join(self.folder, "events.log"), "a", encoding="utf-8") as log:
            log.write(text + "\n")

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        self.log("EHLO " + hostname + (" tls" if session.ssl else ""))
        session.host_name = hostname  # with a hook of its own the server leaves this to the hook
        return responses

    async def handle_MAIL(self, server, session, envelope, address, options):
        self.log("MAIL " + address)
        envelope.mail_from = address
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        self.log("RCPT " + address)
        if address.startswith("nobody@"):
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        self.log("DATA %d" % self.count)
        raw = envelope.original_content
        base = os.path.join(self.folder, "message-%d" % self.count)
        summary = summarize(raw)
        summary["mail_from"] = envelope.mail_from
        summary["rcpt_tos"] = envelope.rcpt_tos
        summary["login"] = (session.auth_data.login.decode() if session.auth_data else "")
        with open(base + ".eml", "wb") as out:
            out.write(raw)
        with open(base + ".json.tmp", "w") as out:
            json.dump(summary, out)
        os.rename(base + ".json.tmp", base + ".json")
        return "250 OK: queued as %d" % self.count


def make_certificate(folder):
    key = os.path.join(folder, "key.pem")
    certificate = os.path.join(folder, "certificate.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                    certificate, "-days", "2", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(certificate, key)
    return context


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder", nargs="?")
    parser.add_argument("--summarize")
    parser.add_argument("--tls", default="none", choices=["none", "starttls", "implicit"])
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--hang", action="store_true")
    parser.add_argument("--mechanism", choices=["PLAIN", "LOGIN"])
    args = parser.parse_args()
    if args.summarize:
        with open(args.summarize, "rb") as raw:
            json.dump(summarize(raw.read()), sys.stdout)
        return

    # The server's warnings about log-ins without TLS are what some tests want.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    port = listener.getsockname()[1]
    if args.hang:
        print(port, flush=True)
        while True:
            time.sleep(3600)

    handler = Handler(args.folder)
    context = make_certificate(args.folder) if args.tls != "none" else None

    def authenticate(server, session, envelope, mechanism, data):
        accepted = data.login.decode() == args.user and data.password.decode() == args.password
        handler.log("AUTH %s %s %s" % (mechanism, data.login.decode(), "accepted" if accepted else "refused"))
        return AuthResult(success=accepted, handled=False, auth_data=data if accepted else None)

    def session():
        return SMTP(handler, hostname="mail.test", decode_data=False,
                    authenticator=authenticate if args.user else None,
                    auth_required=bool(args.user),
                    auth_require_tls=args.tls == "starttls",
                    auth_exclude_mechanism=[m for m in ("PLAIN", "LOGIN") if args.mechanism not in (None, m)],
                    tls_context=context if args.tls == "starttls" else None,
                    require_starttls=args.tls == "starttls")

    loop = asyncio.new_event_loop()
    loop.run_until_complete(loop.create_server(session, sock=listener,
                                               ssl=context if args.tls == "implicit" else None))
    print(port, flush=True)
    loop.run_forever()


if __name__ == "__main__":
    main()
