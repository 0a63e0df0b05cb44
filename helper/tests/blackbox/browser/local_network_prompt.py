"""Loads a page of this folder in a headed Chromium on the X display given, served over https from a
name that is not this computer's (https://tws.example.test:<page port>/, with a certificate of its
own that this browser alone trusts, and the page's address counted as a public one). Chromium asks
its user whether such a page may reach this computer's services, and holds the page's call to
127.0.0.1 meanwhile. The script answers with the keyboard, as a user would: each answer,
<seconds>:<action>, is given that long after the page said for the next time that the browser asks
(it POSTs to /asking) or that its user closed the question (it POSTs to /closed), or after 10 s when
it says neither. An action is a button of the question ("close", "block" or "allow") or "click", a
click into the page. It prints what the page reports (it POSTs its text to /report).
README_FIND_HELPER in the page becomes the README's findHelper(); each NAME=value replaces NAME.

    local_network_prompt.py <display> <page port> <profile folder> <page file> <answers> [NAME=value ...]

<answers>: comma-separated, such as "0.5:close,2.5:allow".
"""
import ctypes
import http.server
import os
import pathlib
import re
import ssl
import subprocess
import sys
import tempfile
import threading
import time

from browser_calls import readme_find_helper

HERE = pathlib.Path(__file__).parent
PAGE_NAME = "tws.example.test"
# The question's close button, "Block" and "Allow", in the order Tab reaches them.
BUTTON_KEYS = {"close": ("Tab", "Return"), "block": ("Tab", "Tab", "Return"),
               "allow": ("Tab", "Tab", "Tab", "Return")}
# Inside the page, away from the question, which hangs from the address bar.
PAGE_POINT = (600, 500)


def make_certificate(folder, names=(PAGE_NAME,)):
    """A key and a certificate for the names, and the base64 SHA-256 of its public key."""
    key, certificate = os.path.join(folder, "key.pem"), os.path.join(folder, "certificate.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                    certificate, "-days", "2", "-subj", "/CN=" + names[0],
                    "-addext", "subjectAltName=" + ",".join("DNS:" + name for name in names)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    public_key = subprocess.run(["openssl", "x509", "-in", certificate, "-pubkey", "-noout"],
                                check=True, stdout=subprocess.PIPE).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=public_key, check=True,
                         stdout=subprocess.PIPE).stdout
    digest = subprocess.run(["openssl", "dgst", "-sha256", "-binary"], input=der, check=True,
                            stdout=subprocess.PIPE).stdout
    return key, certificate, subprocess.run(["openssl", "base64"], input=digest, check=True,
                                            stdout=subprocess.PIPE).stdout.decode().strip()


def serve_page(page, page_port, key, certificate):
    """Serves page on https://<any name>:<page port>/; the report the page POSTs to /report, and
    a semaphore released for each POST to /asking and /closed."""
    report = {"event": threading.Event(), "told": threading.Semaphore(0)}

    class Page(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)

        def do_POST(self):
            text = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode()
            self.send_response(204)
            self.end_headers()
            if self.path in ("/asking", "/closed"):
                report["told"].release()
            else:
                report["text"] = text
                report["event"].set()

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", page_port), Page)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, report


class TextProperty(ctypes.Structure):
    _fields_ = [("value", ctypes.c_void_p), ("encoding", ctypes.c_ulong), ("format", ctypes.c_int),
                ("nitems", ctypes.c_ulong)]


class Display:
    """The X display: window names, and keys typed through the XTest extension as a keyboard would."""

    def __init__(self, name):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                        ctypes.POINTER(ctypes.c_ulong),
                                        ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                        ctypes.POINTER(ctypes.c_uint)]
        self.x11.XGetWMName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(TextProperty)]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A window may go between listing it and reading its name: no error ends the script.
        self.ignore_errors = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda *args: 0)
        self.x11.XSetErrorHandler(self.ignore_errors)
        self.display = self.x11.XOpenDisplay(name.encode())
        if not self.display:
            sys.exit("cannot open the display " + name)

    def window_names(self):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        self.x11.XQueryTree(self.display, self.x11.XDefaultRootWindow(self.display), ctypes.byref(root),
                            ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count))
        names = []
        for index in range(count.value):
            # Any encoding: the browser names its window in UTF-8.
            name = TextProperty()
            if self.x11.XGetWMName(self.display, children[index], ctypes.byref(name)) and name.value:
                names.append(ctypes.string_at(name.value, name.nitems).decode(errors="replace"))
                self.x11.XFree(name.value)
        if children:
            self.x11.XFree(children)
        return names

    def type_keys(self, *names):
        for name in names:
            code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
            self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
            self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
            self.x11.XSync(self.display, 0)
            time.sleep(0.3)

    def click(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)
        self.x11.XSync(self.display, 0)
        time.sleep(0.3)


def main():
    display_name, page_port, profile, page_file = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    answers = [(float(seconds), action)
               for seconds, action in (answer.split(":") for answer in sys.argv[5].split(","))]
    page = (HERE / page_file).read_text().replace("README_FIND_HELPER", readme_find_helper())
    for replacement in sys.argv[6:]:
        name, value = replacement.split("=", 1)
        page = page.replace(name, value)
    title = re.search(r"<title>(.*?)</title>", page).group(1)
    with tempfile.TemporaryDirectory(prefix="local-network-prompt.") as folder:
        key, certificate, public_key_hash = make_certificate(folder)
        server, report = serve_page(page.encode(), page_port, key, certificate)
        display = Display(display_name)
        # The browser ends with this script (setpriv's parent-death signal), should the test kill it.
        browser = subprocess.Popen(
            ["/usr/bin/setpriv", "--pdeathsig", "KILL", "--",
             "/usr/bin/chromium", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-extensions",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + profile, "--window-position=0,0", "--window-size=1000,700",
             "--host-resolver-rules=MAP %s 127.0.0.1" % PAGE_NAME,
             "--ignore-certificate-errors-spki-list=" + public_key_hash,
             "--ip-address-space-overrides=127.0.0.1:%d=public" % page_port,
             "https://%s:%d/" % (PAGE_NAME, page_port)],
            env=dict(os.environ, DISPLAY=display_name), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            # The window takes the page's title once the browser shows the page, and asks right then.
            shown = time.monotonic() + 60
            while not any(name.startswith(title) for name in display.window_names()):
                if time.monotonic() > shown:
                    sys.exit("the browser did not show the page")
                time.sleep(0.1)
            for seconds, action in answers:
                report["told"].acquire(timeout=10)
                time.sleep(seconds)
                if action == "click":
                    display.click(*PAGE_POINT)
                else:
                    display.type_keys(*BUTTON_KEYS[action])
            if not report["event"].wait(60):
                sys.exit("the page reported nothing")
            print(report["text"])
        finally:
            browser.kill()
            browser.wait()
            server.shutdown()


if __name__ == "__main__":
    main()
