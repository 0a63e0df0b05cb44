"""Stand-in browser for the tests: opens the URL it is given, follows redirects and writes the
last page it got (and its status) to the file named by TRAVOK_TEST_BROWSER_PAGE. With a query
parameter "preconnect=<n>" in the URL it first opens n connections to the redirect URI's server
and sends nothing on them until it ends, as browsers' pre-connects do."""
import os
import socket
import sys
import urllib.error
import urllib.parse
import urllib.request


def preconnect(url):
    query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(url).query))
    count = int(query.get("preconnect", "0"))
    target = urllib.parse.urlsplit(query.get("redirect_uri", ""))
    return [socket.create_connection((target.hostname, target.port)) for _ in range(count)]


def main():
    idle = preconnect(sys.argv[1])
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    try:
        with opener.open(sys.argv[1], timeout=30) as reply:
            status, body = reply.status, reply.read()
    except urllib.error.HTTPError as error:
        status, body = error.code, error.read()
    page = os.environ.get("TRAVOK_TEST_BROWSER_PAGE")
    if page:
        with open(page, "wb") as out:
            out.write(str(status).encode() + b"\n" + body)
    for connection in idle:
        connection.close()


if __name__ == "__main__":
    main()
