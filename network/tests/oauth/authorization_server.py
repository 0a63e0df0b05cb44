"""Stand-in OAuth 2 authorization server for the tests (Python standard library only).

GET /authorize checks the client and the PKCE S256 request and redirects the browser back to the
redirect URI; POST /token exchanges a code (checking the client secret, the redirect URI and the
code verifier) or a refresh token for a JSON token. A "mode" query parameter on either URL picks
a variation: error (the user refuses), wrongstate (the redirect carries another state), forgedfirst
(before the genuine redirect the server itself sends one with another state, as any local program
could; the browser gets the genuine one only when that forged one was refused with 400), silent
(no redirect at all), mac (token type mac), noexpiry (neither expiry nor refresh token), redacted
(the access token "REDACTED", a piece of the logs' mark), bearerx (token type "bearerX"), emptytoken
(an empty access token), hugeexpiry (expires_in 10^13), refusedwith200 (a refusal with status 200), echosecrets (a refusal
that quotes the form it was sent), endless (a token answer that never ends).
Prints its port on the first line of its output, and ends when its standard input does (the test
that started it went away).
"""
import base64
import hashlib
import json
import os
import secrets
import sys
import threading
import urllib.error
import urllib.parse
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CLIENT_ID = "travok-client"
CLIENT_SECRET = "s3cret-value-42"
REFRESH_TOKEN = "refresh-token-1"
codes = {}


def forged_reply_status(redirect_uri):
    forged = redirect_uri + "?" + urllib.parse.urlencode({"code": "forged-code", "state": "forged-state"})
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    try:
        with opener.open(forged, timeout=30) as reply:
            return reply.status
    except urllib.error.HTTPError as error:
        return error.code


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body, content_type="application/json", location=None):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        if location:
            self.send_header("Location", location)
        self.end_headers()
        self.wfile.write(data)

    def endless(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(b'{"access_token":"')
        chunk = b"a" * 65536
        try:
            while True:
                self.wfile.write(chunk)
        except OSError:
            self.close_connection = True

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        if url.path != "/authorize":
            return self.reply(404, "{}")
        if (query.get("client_id") != CLIENT_ID or query.get("response_type") != "code"
                or query.get("code_challenge_method") != "S256" or not query.get("code_challenge")):
            return self.reply(400, "bad authorization request", "text/plain")
        mode = query.get("mode", "ok")
        if mode == "silent":
            return self.reply(200, "<html>waiting</html>", "text/html")
        state = query.get("state", "")
        if mode == "error":
            params = {"error": "access_denied", "error_description": "User denied", "state": state}
        else:
            code = secrets.token_urlsafe(12)
            codes[code] = (query["code_challenge"], query["redirect_uri"], query.get("scope", ""))
            params = {"code": code, "state": "forged-state" if mode == "wrongstate" else state}
        if mode == "forgedfirst" and forged_reply_status(query["redirect_uri"]) != 400:
            return self.reply(500, "the forged reply was not refused", "text/plain")
        self.reply(302, "", "text/plain", query["redirect_uri"] + "?" + urllib.parse.urlencode(params))

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        mode = dict(urllib.parse.parse_qsl(url.query)).get("mode", "ok")
        length = int(self.headers.get("Content-Length", "0"))
        form = dict(urllib.parse.parse_qsl(self.rfile.read(length).decode()))
        if url.path != "/token":
            return self.reply(404, "{}")
        if mode == "echosecrets":
            # A refusal that quotes what it was sent.
            return self.reply(401, json.dumps({"error": "invalid_client", "error_description": " ".join(
                "%s=%s" % pair for pair in sorted(form.items()))}))
        if form.get("client_id") != CLIENT_ID or form.get("client_secret") != CLIENT_SECRET:
            return self.reply(401, json.dumps({"error": "invalid_client"}))
        grant = form.get("grant_type")
        if grant == "authorization_code":
            challenge, redirect_uri, scope = codes.pop(form.get("code", ""), (None, None, None))
            verifier = form.get("code_verifier", "").encode()
            expected = base64.urlsafe_b64encode(hashlib.sha256(verifier).digest()).rstrip(b"=").decode()
            if challenge is None or redirect_uri != form.get("redirect_uri") or expected != challenge:
                return self.reply(400, json.dumps({"error": "invalid_grant"}))
            token = {"access_token": "access-" + secrets.token_hex(8), "token_type": "bearer",
                     "expires_in": 3600, "refresh_token": REFRESH_TOKEN, "scope": scope}
        elif grant == "refresh_token" and form.get("refresh_token") == REFRESH_TOKEN:
            token = {"access_token": "access-refreshed-" + secrets.token_hex(4), "token_type": "Bearer",
                     "expires_in": 1800}
        else:
            return self.reply(400, json.dumps({"error": "invalid_grant"}))
        if mode == "mac":
            token["token_type"] = "mac"
        elif mode == "noexpiry":
            token.pop("expires_in", None)
            token.pop("refresh_token", None)
        elif mode == "redacted":
            token["access_token"] = "REDACTED"
        elif mode == "bearerx":
            token["token_type"] = "bearerX"
        elif mode == "emptytoken":
            token["access_token"] = ""
        elif mode == "hugeexpiry":
            token["expires_in"] = 10 ** 13
        elif mode == "endless":
            return self.endless()
        elif mode == "refusedwith200":
            token = {"error": "invalid_grant", "error_description": "The refresh token has expired"}
        self.reply(200, json.dumps(token))


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)

    def watch():
        sys.stdin.buffer.read()
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
