"""Stand-in browser for the tests: opens the URL it is given, follows redirects and writes the
last page it got (and its status) to the file named by TRAVOK_TEST_BROWSER_PAGE."""
import os
import sys
import urllib.error
import urllib.request


def main():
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


if __name__ == "__main__":
    main()
