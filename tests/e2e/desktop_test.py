#!/usr/bin/env python3
"""The program as a secretary meets it, on a real X display with a window manager and a tray.

Starts, each on its own and torn down on every path: Xvfb, openbox, trayer (a system tray),
kestaro-server on a free port with a temporary database and sample requests, and a copy of the
client in a temporary folder with its configuration file beside it. Then acts only through the
screen, the keyboard, the clipboard and the server's API, and checks what a person would see or
get. Usage: desktop_test.py CLIENT SERVER
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

SECRETARIAT = "أمانة المدير"


def wait_for(condition, what, timeout=15.0):
    """Polls condition until it gives something true; fails with what after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.1)


class Desktop:
    """Everything the test starts, stopped again whatever happens."""

    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="kestaro-e2e-")
        self.processes = []
        self.locked = []
        self.env = dict(os.environ)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.work, "config")

    def start(self, *command, env=None, **options):
        process = subprocess.Popen(command, env=env or self.env, **options)
        self.processes.append(process)
        return process

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        for folder in self.locked:
            subprocess.run(["chattr", "-i", folder], capture_output=True)
        shutil.rmtree(self.work, ignore_errors=True)

    def run(self, *command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True,
                              timeout=20).stdout

    # The X display and what lives on it.

    def start_display(self):
        number = next(n for n in range(90, 200) if not os.path.exists(f"/tmp/.X{n}-lock"))
        self.env["DISPLAY"] = f":{number}"
        # A socket without its lock is left from a server that was killed: it would pass for
        # the new server's before that listens.
        socket = f"/tmp/.X11-unix/X{number}"
        if os.path.exists(socket):
            os.remove(socket)
        self.start("Xvfb", self.env["DISPLAY"], "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{number}"), "the X server")
        self.start("openbox", "--sm-disable", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The tray is the test's own furniture: one that never shows its window (now and then
        # under load) is started again rather than failing the test.
        for attempt in range(3):
            tray = self.start("trayer", "--edge", "top", "--align", "left", "--widthtype",
                              "pixel", "--width", "120", "--height", "32", "--SetDockType", "true",
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_for(lambda: self.windows("--class", "trayer"), "the tray", 10)
                return
            except AssertionError:
                state = "running" if tray.poll() is None else f"ended with {tray.returncode}"
                print(f"the tray did not show its window ({state}); starting it again")
                tray.kill()
                tray.wait()
        raise AssertionError("the tray never showed its window")

    def windows(self, *criteria):
        out = self.run("xdotool", "search", "--onlyvisible", *criteria)
        return [int(w) for w in out.split()]

    def geometry(self, window):
        out = self.run("xdotool", "getwindowgeometry", "--shell", str(window))
        values = dict(line.split("=") for line in out.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def click(self, window, x, y, button=1):
        self.run("xdotool", "mousemove", "--window", str(window), str(x), str(y))
        time.sleep(0.15)
        self.run("xdotool", "click", str(button))

    def keys(self, *keys):
        self.run("xdotool", "key", "--clearmodifiers", *keys)

    def clipboard(self):
        return self.run("xclip", "-o", "-selection", "clipboard")


PASSED = []
SKIPPED = []


def ok(*words):
    """A step that passed, said as "ok N what it showed"."""
    print("ok", *words)
    PASSED.append(words[0])


def skip(*words):
    print("skip", *words)
    SKIPPED.append(words[0])


def tally():
    return f"{len(PASSED)} passed, 0 failed" + (f", {len(SKIPPED)} skipped" if SKIPPED else "")


class KestaroServer:
    """kestaro-server started by a test with the demonstration's password, on a free port, with a
    database of its own in the work folder and what it prints kept in a log."""

    def __init__(self, desktop, program, name, *options):
        self.log = open(os.path.join(desktop.work, name + ".log"), "w+")
        self.process = desktop.start(program, "--demo", "--port", "0", "--db",
                                     os.path.join(desktop.work, name + ".db"), *options,
                                     stdout=self.log, stderr=subprocess.STDOUT)
        self.port = int(wait_for(lambda: re.search(r":(\d+) \(database", self.said()),
                                 f"kestaro-server ({name}) to listen").group(1))

    def said(self):
        self.log.seek(0)
        return self.log.read()


class Server:
    """kestaro-server's API, as the test reads and feeds it."""

    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.token = self.post("/api/login", {"username": "user", "password": "2613"})["token"]

    def call(self, path, body=None):
        request = urllib.request.Request(self.base + path, method="POST" if body else "GET")
        request.add_header("Content-Type", "application/json")
        if getattr(self, "token", None):
            request.add_header("Authorization", "Bearer " + self.token)
        data = json.dumps(body).encode() if body else None
        with urllib.request.urlopen(request, data, timeout=10) as reply:
            return json.loads(reply.read())

    def post(self, path, body):
        return self.call(path, body)

    def counts(self):
        return self.call("/api/certificates/requests/count?last_id=0")

    def request(self, request_id):
        return next(r for r in self.call("/api/certificates/requests") if r["id"] == request_id)


def main(client, server_program):
    desktop = Desktop()
    client_log = None  # a wait may fail before the client runs
    try:
        desktop.start_display()

        kestaro = KestaroServer(desktop, server_program, "server", "--seed", "12",
                                "--log-requests")
        server_process, port = kestaro.process, kestaro.port
        server = Server(port)

        program = copy_of_client(desktop, client, "program",
                                 f"[Connection]\nServerHost=127.0.0.1\nServerPort={port}\n"
                                 "[Options]\nPollInterval=5\nSoundEnabled=1\n")
        ini = program + ".ini"
        client_log = open(os.path.join(desktop.work, "client.log"), "w+")
        client_process = desktop.start(program, stdout=client_log, stderr=subprocess.STDOUT)

        # 1. The window appears with its title, and the server holds what it counts.
        window = wait_for(lambda: desktop.windows("--name", "طلبات الشهادات المدرسية"),
                          "the main window")[0]
        counts = server.counts()
        assert counts["total"] == 12, counts
        ok("1 the window appears with its title; the server counts", counts["total"])

        # 2. An older request is chosen and the window closed; a new request brings the alert's
        # notification within one poll interval.
        def chosen_number(y):
            desktop.click(window, 970, y)  # in the "#" column
            desktop.keys("ctrl+c")
            return desktop.clipboard().strip().isdigit() and int(desktop.clipboard())
        older = wait_for(lambda: chosen_number(255), "the third row's number")  # once listed
        desktop.run("xdotool", "windowactivate", "--sync", str(window))
        desktop.keys("alt+F4")
        wait_for(lambda: window not in desktop.windows("--name", "طلبات الشهادات المدرسية"),
                 "the window to hide")
        before = set(desktop.windows("--pid", str(client_process.pid)))
        created = server.post("/api/certificates/requests",
                              {"student_name": "سارة 100% \"بن\" علي", "class_name": "4 متوسط 1"})
        # The tray icon's message: on this desktop, a balloon window of the program's own.
        notice = wait_for(lambda: set(desktop.windows("--pid", str(client_process.pid))) - before,
                          "the new-request notification", timeout=12).pop()
        ok("2 a new request brings a notification")

        # 2b. Clicking the notice shows the pending requests with the new one chosen, alone, and
        # the focus on the list, where Ctrl+C copies the chosen row's number; "complete" then
        # completes the new request and nothing else.
        width, height = desktop.geometry(notice)[2:]
        desktop.click(notice, width // 2, height - 12)

        def copied():
            desktop.keys("ctrl+c")
            return desktop.clipboard() == str(created["id"])
        wait_for(copied, "the new request chosen in the focused list", 5)
        desktop.click(window, 654, 620)  # complete
        wait_for(lambda: server.request(created["id"])["status"] == "completed",
                 "the new request to be completed")
        time.sleep(1.0)
        assert server.request(older)["status"] == "pending", "the older choice was completed too"
        changed = [line for line in kestaro.said().splitlines() if "update-status" in line]
        assert len(changed) == 1, changed
        ok("2b clicking the notice chooses the new request alone; complete acts on it")

        # 3. Under "all", the first row is the new request: complete it, then put it back.
        desktop.click(window, 165, 97)  # the "all" box
        time.sleep(1.0)
        desktop.click(window, 500, 215)  # the first row
        desktop.click(window, 654, 620)  # complete
        wait_for(lambda: server.request(created["id"])["status"] == "completed",
                 "the request to be completed")
        assert server.request(created["id"])["completed_by"] == SECRETARIAT
        desktop.click(window, 474, 620)  # back to pending
        wait_for(lambda: server.request(created["id"])["status"] == "pending",
                 "the request to be pending again")
        ok("3 complete and revert reach the server")

        # 4. Copy name puts exactly the pupil's name on the clipboard.
        desktop.click(window, 320, 620)
        wait_for(lambda: desktop.clipboard() == "سارة 100% \"بن\" علي", "the name on the clipboard")
        desktop.keys("Return")  # the message box
        ok("4 copy name puts the name on the clipboard")

        # 4b. An action against a server that has stopped answering: the window goes on taking
        # what is typed in the search box, and the change goes through once the server answers.
        desktop.click(window, 500, 215)  # the first row
        server_process.send_signal(signal.SIGSTOP)
        try:
            desktop.click(window, 654, 620)  # complete
            desktop.click(window, 800, 150)  # the search box
            desktop.run("xdotool", "type", "--delay", "50", "xyz")
            desktop.keys("ctrl+a", "ctrl+c")
            wait_for(lambda: desktop.clipboard() == "xyz", "the typed search on the clipboard", 5)
            desktop.keys("Escape")
        finally:
            server_process.send_signal(signal.SIGCONT)
        wait_for(lambda: server.request(created["id"])["status"] == "completed",
                 "the waiting change to reach the server")
        ok("4b typing goes on while an action waits on a silent server")

        # 4c. Two changes asked one after the other while the server is stopped: neither is
        # lost, and both are made once it answers.
        first, second = server.call("/api/certificates/requests")[:2]
        assert first["id"] == created["id"] and first["status"] == "completed", first
        flipped = {"pending": "completed", "completed": "pending"}
        server_process.send_signal(signal.SIGSTOP)
        try:
            desktop.click(window, 500, 215)  # the first row
            desktop.click(window, 474, 620)  # back to pending
            desktop.click(window, 500, 215)
            desktop.keys("Down")  # the second row
            desktop.click(window, 654 if second["status"] == "pending" else 474, 620)
            time.sleep(0.5)
        finally:
            server_process.send_signal(signal.SIGCONT)
        wait_for(lambda: server.request(first["id"])["status"] == "pending"
                 and server.request(second["id"])["status"] == flipped[second["status"]],
                 "both waiting changes to reach the server")
        ok("4c two changes asked while the server is stopped are both made")

        # 4d. Complete, back to pending, complete on one request while the server is stopped:
        # all three go in the order pressed, and the request ends as last pressed.
        changes = lambda: kestaro.said().count("/update-status 200")
        made = changes()
        server_process.send_signal(signal.SIGSTOP)
        try:
            desktop.click(window, 500, 215)  # the first row, pending since 4c
            for button in (654, 474, 654):  # complete, back to pending, complete
                desktop.click(window, button, 620)
            time.sleep(0.5)
        finally:
            server_process.send_signal(signal.SIGCONT)
        wait_for(lambda: changes() == made + 3, "the three changes to reach the server")
        assert server.request(first["id"])["status"] == "completed"
        ok("4d complete, pending, complete while the server is stopped ends completed")

        # 5. The settings dialog: Enter on its focused Cancel button saves nothing; a changed
        # interval saved with Enter from its box is in the file.
        for typed, keys in (("9", ["Tab"] * 4 + ["Return"]), ("7", ["Return"])):
            desktop.click(window, 72, 33)
            dialog = wait_for(lambda: desktop.windows("--name", "إعدادات الاتصال بالسيرفر"),
                              "the settings dialog")[0]
            desktop.click(dialog, 80, 55 + 170)  # the interval box
            desktop.keys("ctrl+a")
            desktop.run("xdotool", "type", typed)
            desktop.keys(*keys)
            wait_for(lambda: not desktop.windows("--name", "إعدادات الاتصال بالسيرفر"),
                     "the dialog to close")
        wait_for(lambda: "PollInterval=7" in open(ini).read(), "the interval in the file")
        assert "PollInterval=9" not in open(ini).read()
        ok("5 the settings dialog: Enter on Cancel saves nothing, Enter elsewhere saves")

        # 6. The close box hides the window, the program lives on; the tray's exit item ends it,
        # asking first about a change still waiting on the stopped server, and waiting for it.
        server_process.send_signal(signal.SIGSTOP)
        try:
            desktop.click(window, 500, 215)  # the first row
            desktop.click(window, 474, 620)  # back to pending
            desktop.run("xdotool", "windowactivate", "--sync", str(window))
            desktop.keys("alt+F4")
            wait_for(lambda: window not in desktop.windows("--name", "طلبات الشهادات المدرسية"),
                     "the window to hide")
            time.sleep(0.5)
            assert client_process.poll() is None, "the program ended on close"
            before = set(desktop.windows("--pid", str(client_process.pid)))
            tray = desktop.windows("--class", "trayer")[0]
            tray_height = desktop.geometry(tray)[3]
            desktop.click(tray, 14, tray_height // 2, button=3)
            time.sleep(0.8)
            desktop.keys("Up", "Return")
            question = wait_for(
                lambda: set(desktop.windows("--pid", str(client_process.pid))) - before,
                "the question about the waiting change").pop()
            desktop.run("xdotool", "windowactivate", "--sync", str(question))
            desktop.keys("Return")  # wait for it
            time.sleep(0.5)
            assert client_process.poll() is None, "the program ended before the change was made"
        finally:
            server_process.send_signal(signal.SIGCONT)
        wait_for(lambda: client_process.poll() is not None, "the program to end")
        assert server.request(first["id"])["status"] == "pending"
        ok("6 the close box hides; the tray's exit item waits for a change, then ends")

        # 7. A copy in a folder it cannot write reads the file beside it and saves to the
        # user's own file, which then holds the values read.
        if locked_copy(desktop, client, port):
            ok("7 a copy in a folder it cannot write reads its file and saves to the user's")
        else:
            skip("7 this file system cannot lock a folder")
        # 8. Over HTTPS: a copy set to https:// with the school's authority in CaFile (beside its
        # file, named relatively) polls kestaro-server serving TLS with the test certificates.
        https_cycle(desktop, client, server_program)
        ok("8 a copy polls kestaro-server over HTTPS with the school's authority")

        # 9. With a reminder every minute, a copy hidden in the tray reminds of the requests
        # waiting, a minute after it was last looked at, and not before.
        waited = reminder(desktop, client, port)
        ok(f"9 a hidden copy reminds of waiting requests after {waited:.0f} s")

        # No sound device here: the alert sound plays nothing and says so once, no more.
        client_log.seek(0)
        said = client_log.read()
        assert "ALSA" not in said, "the sound library wrote to the terminal"
        assert said.count("alert sound") <= 1, said
        print(tally())
        return 0
    except AssertionError:
        if client_log:
            client_log.seek(0)
            print("client's output:", client_log.read()[-3000:], sep="\n")
        # What the screen showed when the step failed, for whoever reads the log.
        shot = os.environ.get("KESTARO_E2E_SHOT")
        if shot:
            subprocess.run(["import", "-window", "root", shot], env=desktop.env, check=False)
        raise
    finally:
        desktop.close()


def copy_of_client(desktop, client, name, settings):
    """A copy of the client in a folder of its own (work/NAME), with SETTINGS in the file beside
    it; returns the program's path."""
    folder = os.path.join(desktop.work, name)
    os.makedirs(folder)
    program = os.path.join(folder, "kestaro-zelvan")
    shutil.copy(client, program)
    with open(program + ".ini", "w") as f:
        f.write(settings)
    return program


def locked_copy(desktop, client, port):
    program = copy_of_client(desktop, client, "locked",
                             f"[Connection]\nServerHost=127.0.0.1\nServerPort={port}\n"
                             "[Options]\nSoundEnabled=0\n[Display]\nStyleName=Windows10 Dark\n")
    folder = os.path.dirname(program)
    # Root ignores the permission bits; the immutable attribute holds for root too.
    if subprocess.run(["chattr", "+i", folder], capture_output=True).returncode != 0:
        return False
    desktop.locked.append(folder)
    own = os.path.join(desktop.env["XDG_CONFIG_HOME"], "kestaro", "kestaro-zelvan.ini")
    desktop.start(program, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = wait_for(lambda: desktop.windows("--name", "طلبات الشهادات المدرسية"),
                      "the locked copy's window")[0]
    desktop.click(window, 72, 33)
    wait_for(lambda: desktop.windows("--name", "إعدادات الاتصال بالسيرفر"), "the settings dialog")
    desktop.keys("Return")
    wait_for(lambda: os.path.exists(own) and f"ServerPort={port}" in open(own).read(),
             "the user's own file with the port read beside the program")
    assert "StyleName=Windows10 Dark" in open(own).read()
    return True


def reminder(desktop, client, port):
    program = copy_of_client(desktop, client, "reminder",
                             f"[Connection]\nServerHost=127.0.0.1\nServerPort={port}\n"
                             "[Options]\nPollInterval=5\nSoundEnabled=0\nReminderMinutes=1\n")
    copy = desktop.start(program, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = wait_for(lambda: desktop.windows("--all", "--pid", str(copy.pid), "--name", "طلبات"),
                      "the reminding copy's window")[0]
    desktop.run("xdotool", "windowactivate", "--sync", str(window))
    # A notice under the pointer stays until it is clicked.
    desktop.run("xdotool", "mousemove", "1200", "750")
    desktop.keys("alt+F4")
    hidden = time.monotonic()
    wait_for(lambda: window not in desktop.windows("--pid", str(copy.pid)), "the window to hide")

    # The close-to-tray notice first; the reminder is a notice that comes after it has gone. A
    # notice is a window of the copy's wider than its tray icon (which may come late).
    def notices():
        found = set()
        for shown in desktop.windows("--pid", str(copy.pid)):
            try:
                if desktop.geometry(shown)[2] > 100:
                    found.add(shown)
            except (KeyError, ValueError):
                pass  # gone meanwhile
        return found
    first = wait_for(notices, "the close-to-tray notice", 5)
    wait_for(lambda: not (notices() & first), "the close-to-tray notice to go", 15)
    wait_for(notices, "the reminder", 80)
    waited = time.monotonic() - hidden
    assert waited > 50, f"reminded after {waited:.0f} s"
    shot = os.environ.get("KESTARO_E2E_REMINDER_SHOT")
    if shot:
        subprocess.run(["import", "-window", "root", shot], env=desktop.env, check=False)
    copy.terminate()
    copy.wait(timeout=10)
    return waited


def https_cycle(desktop, client, server_program):
    tls = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tls")
    server = KestaroServer(desktop, server_program, "tls-server", "--seed", "3", "--log-requests",
                           "--tls-cert", os.path.join(tls, "server.pem"),
                           "--tls-key", os.path.join(tls, "server.key"))
    assert "https://" in server.said(), server.said()
    port = server.port
    program = copy_of_client(desktop, client, "https",
                             f"[Connection]\nServerHost=https://127.0.0.1\nServerPort={port}\n"
                             "CaFile=school-ca.pem\n[Options]\nSoundEnabled=0\n")
    shutil.copy(os.path.join(tls, "ca.pem"),
                os.path.join(os.path.dirname(program), "school-ca.pem"))
    copy = desktop.start(program, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: re.search(r"count 200 .*\n.*GET /api/certificates/requests 200",
                               server.said()),
             "a whole poll cycle over HTTPS: counts, then the list")
    copy.terminate()
    copy.wait(timeout=10)
    server.process.terminate()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
