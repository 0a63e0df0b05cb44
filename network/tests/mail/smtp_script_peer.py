#!/usr/bin/python3
"""A scripted SMTP server for tests of mail clients that answers wrongly on purpose (Python
standard library only).

Start:  /usr/bin/python3 smtp_script_peer.py --script JSON --log FILE
  Listens on 127.0.0.1, a free port; the first line on stdout is the port. Ends when its stdin
  reaches its end. Serves one connection at a time.

The script maps a verb ("AUTH", "MAIL", "RCPT", "DATA", "QUIT") or "." (the end of the message's
data) to a list of steps:
  "text"                                   a reply line; lines in a row go out in one write
  {"close": true}                          closes the connection without reading on
  {"endless": "text"}                      sends the line again and again until the client goes
  {"trickle": "text", "count": N, "every": S}  sends the line N times, S seconds apart
  {"sleep": S}                             waits S seconds
"{password}" in a line stands for the password the client sent with AUTH PLAIN or LOGIN, and
"{credentials}" for the base64 line that carried it. The key "(greeting)" scripts the greeting
(by default "220 peer.test ESMTP scripted"). Verbs the script
does not name get plain answers (EHLO offers AUTH PLAIN, AUTH 235, MAIL and RCPT 250, DATA 354 and
then the data is read up to its lone dot, "." 250, QUIT 221). After a DATA run that sent a 354
line, the data is read too. Every command line received is appended to the log file (the data
lines are not).
"""

import argparse
import base64
import json
import os
import socket
import sys
import threading
import time

PLAIN = {
    "HELO": ["250 peer.test"],
    "EHLO": ["250-peer.test", "250 AUTH PLAIN"],
    "AUTH": ["235 2.7.0 Accepted"],
    "MAIL": ["250 2.1.0 OK"],
    "RCPT": ["250 2.1.5 OK"],
    "DATA": ["354 End data with <CR><LF>.<CR><LF>"],
    ".": ["250 2.0.0 OK: queued"],
    "RSET": ["250 OK"],
    "NOOP": ["250 OK"],
    "QUIT": ["221 Bye"],
}
TIMEOUT = 20


class Closed(Exception):
    pass


class Session:
    def __init__(self, connection, script, log):
        self.connection = connection
        self.script = script
        self.log = log
        self.reader = connection.makefile("rb")
        self.password = ""
        self.credentials = ""

    def send(self, *lines):
        self.connection.sendall("".join(line.replace("{password}", self.password).replace("{credentials}", self.credentials)
                                        + "\r\n"
                                        for line in lines).encode("latin-1"))

    # Plays a run; true when it sent a 354 line and left the connection open.
    def play(self, run):
        pending = []
        data_follows = False
        for step in run:
            if isinstance(step, str):
                pending.append(step)
                data_follows = data_follows or step.startswith("354")
                continue
            if pending:
                self.send(*pending)
                pending = []
            if step.get("close"):
                raise Closed()
            if "sleep" in step:
                time.sleep(step["sleep"])
                continue
            if "endless" in step:
                while True:
                    self.send(step["endless"])
            for _ in range(step["count"]):
                self.send(step["trickle"])
                time.sleep(step["every"])
        if pending:
            self.send(*pending)
        return data_follows

    def note(self, line):
        with open(self.log, "a") as log:
            log.write(line + "\n")

    def read_line(self):
        return self.reader.readline().decode("latin-1").strip()

    # AUTH PLAIN with its credentials, or without them: then they come after a 334; AUTH LOGIN
    # with the user name and the password each after its 334.
    def remember_password(self, line):
        parts = line.split(" ")
        if parts[1].upper() == "LOGIN":
            self.send("334 VXNlcm5hbWU6")
            self.read_line()
            self.send("334 UGFzc3dvcmQ6")
            self.credentials = self.read_line()
            self.password = base64.b64decode(self.credentials).decode("latin-1")
            return
        if len(parts) == 2:
            self.send("334 ")
            parts.append(self.read_line())
        self.credentials = parts[2]
        fields = base64.b64decode(parts[2]).split(b"\0")
        self.password = fields[-1].decode("latin-1")

    def read_data(self):
        for raw in self.reader:
            if raw.rstrip(b"\r\n") == b".":
                self.note(".")
                return
        raise Closed()

    def serve(self):
        self.play(self.script.get("(greeting)", ["220 peer.test ESMTP scripted"]))
        for raw in self.reader:
            line = raw.decode("latin-1").rstrip("\r\n")
            self.note(line)
            verb = line.split(" ", 1)[0].upper()
            if verb == "AUTH":
                self.remember_password(line)
            data_follows = self.play(self.script.get(verb, PLAIN.get(verb, ["502 5.5.2 Unknown command"])))
            while data_follows:
                self.read_data()
                data_follows = self.play(self.script.get(".", PLAIN["."]))
            if verb == "QUIT":
                return


def serve(listener, script, log):
    while True:
        connection, _ = listener.accept()
        connection.settimeout(TIMEOUT)
        try:
            Session(connection, script, log).serve()
        except (OSError, Closed):
            pass
        finally:
            connection.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--log", required=True)
    options = parser.parse_args()
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    threading.Thread(target=serve, args=(listener, json.loads(options.script), options.log), daemon=True).start()
    print(listener.getsockname()[1], flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
