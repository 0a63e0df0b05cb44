#!/usr/bin/python3
"""Tries replaceJob against real editors that save while the page asks for the upload (by hand).

Each round edits a job of the web-service stand-in with the real Travok_Helper, lets a real editor
save a change of the downloaded file, and asks replaceJob at once, again each second while the
helper answers that the file is still being saved. A round passes when the first true sent the new
save; it fails when replaceJob answered true with an older save (or nothing of the new one ever
arrived). The editors:

  libreoffice  LibreOffice Writer under Xvfb, driven by keyboard (type, Ctrl+S): it writes its save
               into "lu<...>.tmp" beside the document and renames that over it
  mousepad     mousepad under Xvfb, driven the same way (GIO's ".goutputstream-XXXXXX")
  gio          a paced "gio save": half of the save, 1.5 s of rest, the rest
  vim          Vim in a terminal of its own (":w"), which holds its swap file open beside the file
               for as long as it edits: no save in progress

Not part of the tests or of CI: the editors are no part of scripts/setup.sh. Install them by hand:
  apt-get install xvfb xdotool libreoffice-writer mousepad libglib2.0-bin vim
Build first (scripts/build.sh, or cmake --build build --target Travok_Helper ipworks). Everything
runs in a temporary home of its own on a display of its own; nothing touches the user's.

Usage: scripts/try-editor-saves.py [--rounds N] [--build DIR] [EDITOR ...]  (default: every editor
installed, 3 rounds each). Exit code 0: every round passed; 1: a round failed; 2: nothing to try.
"""

import argparse
import json
import os
import pty
import random
import shutil
import signal
import string
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOKEN = "secret"
STILL_BEING_SAVED = "is still being saved"
# What the helper answers while a save is not whole yet, or when one landed while the file was sent: a
# page calls again.
CALL_AGAIN = (STILL_BEING_SAVED, "changed while it was sent")


def log(text):
    print(text, flush=True)


class Session:
    """The display, the stand-in and the helper, in a temporary home; ended by close()."""

    def __init__(self, build):
        self.scratch = tempfile.mkdtemp(prefix="try-editor-saves-")
        self.home = os.path.join(self.scratch, "home")
        self.children = []
        self.env = self._environment()
        self.display = self._start_display()
        self.env["DISPLAY"] = self.display
        self.service, self.control = self._start_standin()
        self.helper = self._start([os.path.join(build, "bin", "Travok_Helper")])
        self.port = self._helper_port(self.helper)

    def _environment(self):
        env = dict(os.environ)
        for name, folder in (("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                             ("XDG_CACHE_HOME", ".cache"), ("XDG_RUNTIME_DIR", "run")):
            env[name] = os.path.join(self.home, folder)
            os.makedirs(env[name], mode=0o700, exist_ok=True)
        env["HOME"] = self.home
        os.makedirs(os.path.join(self.home, "Documents"))
        with open(os.path.join(env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as dirs:
            dirs.write('XDG_DOCUMENTS_DIR="%s/Documents"\n' % self.home)
        # The helper opens nothing: each round opens the file in its editor itself.
        env["TRAVOK_HELPER_SELECTJOB1"] = ""
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def _start(self, command, **options):
        child = subprocess.Popen(command, env=self.env, start_new_session=True, **options)
        self.children.append(child)
        return child

    def _start_display(self):
        reader, writer = os.pipe()
        self._start(["Xvfb", "-displayfd", str(writer), "-nolisten", "tcp", "-screen", "0", "1280x1024x24"],
                    pass_fds=(writer,), stderr=subprocess.DEVNULL)
        os.close(writer)
        with os.fdopen(reader) as numbers:
            return ":" + numbers.readline().strip()

    def _start_standin(self):
        uploads = os.path.join(self.scratch, "uploads")
        os.makedirs(uploads)
        standin = self._start(["/usr/bin/python3", os.path.join(ROOT, "testing", "webservice_standin.py"),
                               "--token", TOKEN, "--upload-dir", uploads],
                              stdout=subprocess.PIPE, text=True)
        service, control = standin.stdout.readline().split()
        return "http://127.0.0.1:%s" % service, "http://127.0.0.1:%s" % control

    def _helper_port(self, helper):
        """The port the helper listens on: another helper may hold the first ones."""
        end = time.time() + 60
        while time.time() < end:
            if helper.poll() is not None:
                raise SystemExit("the helper ended with %s" % helper.returncode)
            sockets = set()
            for descriptor in os.listdir("/proc/%d/fd" % helper.pid):
                try:
                    target = os.readlink("/proc/%d/fd/%s" % (helper.pid, descriptor))
                except OSError:
                    continue
                if target.startswith("socket:["):
                    sockets.add(target[8:-1])
            with open("/proc/%d/net/tcp" % helper.pid) as table:
                for row in table.readlines()[1:]:
                    fields = row.split()
                    if fields[3] == "0A" and fields[9] in sockets:
                        return int(fields[1].split(":")[1], 16)
            time.sleep(0.2)
        raise SystemExit("the helper does not listen")

    def close(self):
        for child in reversed(self.children):
            if child.poll() is None:
                os.killpg(child.pid, signal.SIGTERM)
                try:
                    child.wait(10)
                except subprocess.TimeoutExpired:
                    os.killpg(child.pid, signal.SIGKILL)
                    child.wait()
        shutil.rmtree(self.scratch, ignore_errors=True)

    # The local API and the stand-in.
    def call(self, route, body):
        request = urllib.request.Request("http://127.0.0.1:%d/api/v1/%s" % (self.port, route),
                                         data=json.dumps(body).encode(), method="POST",
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=120) as answer:
                return json.loads(answer.read())
        except urllib.error.HTTPError as failure:
            return json.loads(failure.read())

    def job_body(self, job_id, extra=None):
        body = {"jobId": job_id, "twsUrl": self.service, "token": TOKEN}
        body.update(extra or {})
        return body

    def add_job(self, job_id, path, name):
        request = urllib.request.Request(self.control + "/__control/job", method="POST",
                                         data=json.dumps({"id": job_id, "file": path, "name": name}).encode())
        urllib.request.urlopen(request).read()

    def uploads_of(self, job_id):
        with urllib.request.urlopen(self.control + "/__control/received") as answer:
            requests = json.loads(answer.read())["requests"]
        return [part["saved_path"] for request in requests
                if request["method"] == "POST" and request["path"] == "/api/v1/job/" + job_id
                for part in request["parts"] if part.get("saved_path")]

    def edit(self, job_id, source, name):
        self.add_job(job_id, source, name)
        answer = self.call("editJob", self.job_body(job_id, {"jobName": name}))
        if answer.get("status") is not True:
            raise SystemExit("editJob failed: %s" % answer)
        return os.path.join(self.home, "Documents", "VelmoraTravokDocuments", job_id, name)


def marker():
    return "marker" + "".join(random.choice(string.ascii_lowercase) for _ in range(8))


def make_document(path, paragraphs=6000):
    """An OpenDocument text of some hundred kilobytes, made without LibreOffice."""
    words = "alpha beta gamma delta epsilon zeta theta kappa lambda sigma omega".split()
    body = "".join("<text:p>%s</text:p>" % " ".join(random.choice(words) for _ in range(14))
                   for _ in range(paragraphs))
    content = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content '
               'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
               'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">'
               "<office:body><office:text>%s</office:text></office:body></office:document-content>" % body)
    manifest = ('<?xml version="1.0" encoding="UTF-8"?><manifest:manifest '
                'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">'
                '<manifest:file-entry manifest:full-path="/" '
                'manifest:media-type="application/vnd.oasis.opendocument.text"/>'
                '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                "</manifest:manifest>")
    with zipfile.ZipFile(path, "w") as document:
        document.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text")
        document.writestr("META-INF/manifest.xml", manifest, zipfile.ZIP_DEFLATED)
        document.writestr("content.xml", content, zipfile.ZIP_DEFLATED)


def holds(path, text):
    """Whether the file (an OpenDocument's content, or plain text) holds the text."""
    try:
        if zipfile.is_zipfile(path):
            with zipfile.ZipFile(path) as document:
                return text.lower() in document.read("content.xml").decode("utf-8", "replace").lower()
        with open(path, encoding="utf-8", errors="replace") as plain:
            return text in plain.read()
    except (OSError, KeyError, zipfile.BadZipFile):
        return False


def replace_until_sent(session, job_id, started):
    """replaceJob at once, then each second while the save is not whole yet: the answers."""
    answers = []
    while time.time() - started < 120:
        answer = session.call("replaceJob", session.job_body(job_id))
        answers.append((round(time.time() - started, 2), answer))
        if not any(text in answer.get("error", "") for text in CALL_AGAIN):
            break
        time.sleep(1)
    return answers


def judge(session, editor, round_number, job_id, text, answers):
    """Whether the first true sent the save that holds the text; logs the round."""
    first = answers[0][1]
    log("%s round %d: first answer after %.2f s: %s" % (editor, round_number, answers[0][0], json.dumps(first)))
    final = answers[-1][1]
    if final.get("status") is not True:
        log("  no success after %d answers: %s" % (len(answers), json.dumps(final)))
        return False
    uploads = session.uploads_of(job_id)
    sent_new = bool(uploads) and holds(uploads[-1], text)
    log("  true after %d answer(s), %.2f s; the service got %s" %
        (len(answers), answers[-1][0], "the new save" if sent_new else "AN OLDER SAVE"))
    return sent_new


def window_of(session, name, seconds=180):
    end = time.time() + seconds
    while time.time() < end:
        found = subprocess.run(["xdotool", "search", "--name", name], env=session.env,
                               capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.5)
    raise SystemExit("no window named %s appeared" % name)


def keyboard(session, window, text):
    """Types the text at the start of the document, then Ctrl+S."""
    xdotool = ["xdotool"]
    subprocess.run(xdotool + ["windowfocus", "--sync", window], env=session.env, check=True)
    subprocess.run(xdotool + ["key", "--window", window, "ctrl+Home"], env=session.env, check=True)
    subprocess.run(xdotool + ["type", "--delay", "20", text + " "], env=session.env, check=True)
    time.sleep(0.5)
    subprocess.run(xdotool + ["key", "ctrl+s"], env=session.env, check=True)


def end_editor(session, editor):
    os.killpg(editor.pid, signal.SIGTERM)
    try:
        editor.wait(20)
    except subprocess.TimeoutExpired:
        os.killpg(editor.pid, signal.SIGKILL)
        editor.wait()
    session.children.remove(editor)


def try_keyboard_editor(session, editor, command, source, name, window_name, round_number):
    job_id = "%s%d" % (editor, round_number)
    path = session.edit(job_id, source, name)
    program = session._start(command + [path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = window_of(session, window_name)
        time.sleep(2)
        text = marker()
        keyboard(session, window, text)
        started = time.time()
        answers = replace_until_sent(session, job_id, started)
        return judge(session, editor, round_number, job_id, text, answers)
    finally:
        end_editor(session, program)


def try_libreoffice(session, round_number):
    source = os.path.join(session.scratch, "report.odt")
    if not os.path.exists(source):
        make_document(source)
        # The first start makes the profile, which takes long: not in a round.
        subprocess.run(["soffice", "--headless", "--terminate_after_init"], env=session.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    return try_keyboard_editor(session, "libreoffice", ["soffice", "--norestore", "--nologo"], source,
                               "report.odt", "report.odt - LibreOffice Writer", round_number)


def try_mousepad(session, round_number):
    source = os.path.join(session.scratch, "notes.txt")
    with open(source, "w") as notes:
        for line in range(40000):
            notes.write("line %d of the notes\n" % line)
    return try_keyboard_editor(session, "mousepad", ["mousepad", "--disable-server"], source, "notes.txt",
                               "notes.txt", round_number)


def try_gio(session, round_number):
    job_id = "gio%d" % round_number
    source = os.path.join(session.scratch, "data.txt")
    with open(source, "w") as data:
        data.write("the download\n")
    path = session.edit(job_id, source, "data.txt")
    text = marker()
    save = subprocess.Popen(["gio", "save", path], stdin=subprocess.PIPE, env=session.env)
    save.stdin.write(("first half %s\n" % text).encode() * 50000)
    save.stdin.flush()
    started = time.time()
    answers = [(0.0, session.call("replaceJob", session.job_body(job_id)))]
    time.sleep(max(0.0, 1.5 - (time.time() - started)))
    save.stdin.write(b"second half\n" * 50000)
    save.stdin.close()
    save.wait()
    if any(text in answers[0][1].get("error", "") for text in CALL_AGAIN):
        answers += replace_until_sent(session, job_id, started)
    return judge(session, "gio", round_number, job_id, text, answers)


def drain(terminal):
    try:
        while os.read(terminal, 65536):
            pass
    except OSError:
        pass


def try_vim(session, round_number):
    job_id = "vim%d" % round_number
    source = os.path.join(session.scratch, "plain.txt")
    with open(source, "w") as plain:
        plain.write("the download\n")
    path = session.edit(job_id, source, "plain.txt")
    editor, terminal = pty.fork()
    if editor == 0:
        os.execvpe("vim", ["vim", "-N", "-u", "NONE", "-i", "NONE", path], session.env)
    # What vim draws is read and dropped, so that it never waits for its terminal.
    threading.Thread(target=lambda: drain(terminal), daemon=True).start()
    try:
        time.sleep(1)
        text = marker()
        os.write(terminal, ("i%s \x1b:w\r" % text).encode())
        # ":w" has written the file once the swap file and the file say so; vim keeps editing.
        end = time.time() + 10
        while time.time() < end and not holds(path, text):
            time.sleep(0.05)
        started = time.time()
        return judge(session, "vim", round_number, job_id, text, replace_until_sent(session, job_id, started))
    finally:
        os.kill(editor, signal.SIGKILL)
        os.waitpid(editor, 0)
        os.close(terminal)


EDITORS = {"libreoffice": ("soffice", try_libreoffice), "mousepad": ("mousepad", try_mousepad),
           "gio": ("gio", try_gio), "vim": ("vim", try_vim)}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("editors", nargs="*", metavar="EDITOR", help=", ".join(sorted(EDITORS)))
    arguments = parser.parse_args()
    wanted = arguments.editors or sorted(EDITORS)
    unknown = sorted(set(wanted) - set(EDITORS))
    if unknown:
        parser.error("unknown editor: %s" % ", ".join(unknown))
    missing = [tool for tool in ("Xvfb", "xdotool") if not shutil.which(tool)]
    editors = [editor for editor in wanted if shutil.which(EDITORS[editor][0])]
    for editor in sorted(set(wanted) - set(editors)):
        log("%s is not installed: not tried" % editor)
    if missing or not editors:
        log("nothing to try (missing: %s)" % ", ".join(missing or ["every editor"]))
        return 2
    session = Session(arguments.build)
    try:
        results = [EDITORS[editor][1](session, round_number)
                   for editor in editors for round_number in range(1, arguments.rounds + 1)]
    finally:
        session.close()
    log("%d of %d rounds sent the new save" % (results.count(True), len(results)))
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
