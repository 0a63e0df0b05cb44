"""Loads a page of this folder (page.html unless named) from http://localhost:<page port>/ in
headless Chromium and prints the text the page shows once its calls to the helper are answered.
Each NAME=value after the page file replaces NAME in the page, as HELPER_PORT is replaced by the
helper's port and README_FIND_HELPER by the README's findHelper(). A page file "redirect:<path>" is
no page: http://localhost:<page port>/ redirects (302) to that path of the helper, as a link to
another site that sends it on does, and the text of what the browser shows then is printed. The page
file "extension" is the page of the extension in the folder extension/, which the browser loads.

    browser_calls.py <page port> <helper port> <profile folder> [page file [NAME=value ...]]
"""
import base64
import hashlib
import html
import http.server
import json
import pathlib
import re
import subprocess
import sys
import threading


def readme_find_helper():
    """The functions of the README's findHelper() example, as they stand there."""
    readme = (pathlib.Path(__file__).parents[4] / "README.md").read_text()
    for block in re.findall(r"^```js example\n(.*?)^```", readme, re.S | re.M):
        if "async function findHelper" in block:
            return block[:block.index("const answer = await findHelper();")]
    sys.exit("the README holds no findHelper() example")


def chromium(profile, address, options=("--disable-extensions",)):
    """The DOM that headless Chromium shows at the address once the page's calls are answered."""
    # Virtual time runs only while nothing is loading: the dump waits for the page's calls. The
    # browser ends with this script (setpriv's parent-death signal), should the test kill it.
    return subprocess.run(
        ["/usr/bin/setpriv", "--pdeathsig", "KILL", "--",
         "/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", *options,
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--user-data-dir=" + profile, "--virtual-time-budget=10000", "--dump-dom", address],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120, check=True).stdout.decode()


def dump_extension_dom(helper_port, profile):
    """The DOM of the page of the extension in extension/, its HELPER_PORT replaced, loaded unpacked:
    its id is the one that the key of its manifest gives."""
    source = pathlib.Path(__file__).parent / "extension"
    folder = pathlib.Path(profile) / "extension"
    folder.mkdir()
    for file in source.iterdir():
        (folder / file.name).write_text(file.read_text().replace("HELPER_PORT", helper_port))
    key = base64.b64decode(json.loads((folder / "manifest.json").read_text())["key"])
    extension = "".join(chr(ord("a") + int(digit, 16)) for digit in hashlib.sha256(key).hexdigest()[:32])
    return chromium(str(pathlib.Path(profile) / "browser"), "chrome-extension://%s/page.html" % extension,
                    ("--load-extension=" + str(folder),))


def dump_dom(page, page_port, profile, redirect=None):
    """Serves page (bytes) on http://localhost:<page_port>/ (0: a free port), or a redirect to the
    address redirect, and returns the DOM that headless Chromium shows once the page's calls are
    answered."""

    class Page(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            if redirect:
                self.send_response(302)
                self.send_header("Location", redirect)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", page_port), Page)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        return chromium(profile, "http://localhost:%d/" % server.server_address[1])
    finally:
        server.shutdown()


def shown_text(dom, element_id=None):
    """The text of the element <pre id="element_id"> (of the first <pre> without one), or None."""
    attributes = ' id="%s"' % re.escape(element_id) if element_id else ""
    shown = re.search(r"<pre%s>(.*?)</pre>" % attributes, dom, re.S)
    return html.unescape(shown.group(1)) if shown else None


if __name__ == "__main__":
    page_port, helper_port, profile = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    page_file = sys.argv[4] if len(sys.argv) > 4 else "page.html"
    if page_file == "extension":
        dom = dump_extension_dom(helper_port, profile)
        answers = shown_text(dom, "answers")
    elif page_file.startswith("redirect:"):
        target = "http://127.0.0.1:%s%s" % (helper_port, page_file[len("redirect:"):])
        dom = dump_dom(b"", page_port, profile, redirect=target)
        answers = shown_text(dom)
    else:
        page = (pathlib.Path(__file__).parent / page_file).read_text().replace("HELPER_PORT", helper_port)
        page = page.replace("README_FIND_HELPER", readme_find_helper())
        for replacement in sys.argv[5:]:
            name, value = replacement.split("=", 1)
            page = page.replace(name, value)
        dom = dump_dom(page.encode(), page_port, profile)
        answers = shown_text(dom, "answers")
    print(answers if answers is not None else "no answers in:\n" + dom)
