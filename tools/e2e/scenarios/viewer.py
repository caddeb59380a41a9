"""Vistrel as a person uses it against the stand-in acquisition server: connected from the File
menu, the tail of LED 2 follows the walking animal, also in a small window with Auto-Scrolling
on; the options opened and closed, also while the server is stopped with SIGSTOP; the server stopped, which the viewer reports once and shows
itself disconnected; closed from the File menu; the settings and the window placement it keeps
are in the key store; started again with a FIFO where its colours are kept, it tells at exit
that its settings could not be saved there; under a file-size limit it still ends normally; and
started on values files it cannot use, it tells them in a box before its window.

The File menu's first item is Connect: Alt+F, Return; then Print and Print Preview. The Tools menu\nholds Customize, then Options.
"""
import os
import random
import signal
import stat
import subprocess
import time

from e2e import StepFailed, read_as
from scenarios.capture import grab

MAIN = r"Untitled - Vistrel"
PROGRAM = "Vistrel"
# Window sizes: lower than the field (768 rows), so the view scrolls; wide enough to show it across.
WIDTH, HEIGHT = 1300, 700
DOCK = 160  # the control bar's column at the window's left


def tail_shades(data):
    """Shades of pure green in a grab: the grid is one, the second LED's fading tail many more."""
    return {data[i + 1] for i in range(0, len(data) - 2, 3) if data[i] == 0 and data[i + 2] == 0 and data[i + 1]}


def check_boxes(data, width, height):
    """Centres (x, y) of the check boxes' white squares in a grab, top to bottom."""
    white = bytes((255, 255, 255))
    boxes = []
    for y in range(height):
        row = data[y * width * 3:(y + 1) * width * 3]
        x = 0
        while x < width:
            if row[3 * x:3 * x + 3] == white:
                n = 1
                while x + n < width and row[3 * (x + n):3 * (x + n) + 3] == white:
                    n += 1
                if 8 <= n <= 16 and x < 60:
                    if boxes and abs(boxes[-1][0] - x) <= 1 and y - boxes[-1][3] == 1:
                        boxes[-1][3] = y
                    else:
                        boxes.append([x, n, y, y])
                x += n
            else:
                x += 1
    return [(b[0] + b[1] // 2, (b[2] + b[3]) // 2) for b in boxes if 8 <= b[3] - b[2] + 1 <= 16]


def run(s):
    log = open(os.path.join(s.out, "ZentServerStandin.log"), "a")
    server = subprocess.Popen([os.path.join(s.bin, "ZentServerStandin"), "--seed=3", "--tracking-mode=4"],
                              env=s.env, cwd=s.work, stdout=log, stderr=subprocess.STDOUT)
    s.procs.append(server)
    handle_file = os.path.join(s.env["ZENT_REGISTRY_ROOT"], "HKCU", "Software", "Zentor", "Server", "General",
                               "%values")
    state = {}

    def server_up():
        def published():
            if server.poll() is not None:
                raise StepFailed(f"the stand-in server ended ({server.returncode})")
            return os.path.exists(handle_file) and f"Handle\t{server.pid}" in open(handle_file).read()

        s.until("the stand-in server to publish its handle", published)

    def control():
        """The control bar's top, where the Connect button is."""
        return grab(s, state["w"], 0, 0, DOCK, 140)

    def start():
        s.start(PROGRAM)
        state["w"] = s.wait_window(MAIN, timeout=30)
        s.settle(0.8)
        s.shot("vistrel_started")
        state["disconnected"] = control()

    def connect():
        s.key(state["w"], "alt+f")
        s.settle(0.3)
        s.key(state["w"], "Return")
        s.until("the Connect button to change to Disconnect", lambda: control() != state["disconnected"])
        s.settle(3.0)  # the walk a while, so its tail is long
        s.shot("vistrel_follows_the_walk")

    def view_pixels():
        """The view's part of the window, right of the control bar."""
        return grab(s, state["w"], DOCK + 20, 80, WIDTH - DOCK - 60, HEIGHT - 140)

    def auto_scrolling():
        w = state["w"]
        if control() == state["disconnected"]:
            raise StepFailed("the Connect button did not change to Disconnect")
        s.xdo("windowsize", "--sync", w, str(WIDTH), str(HEIGHT))
        s.settle(0.8)
        _, _, width, height = s.geometry(w)
        if (width, height) != (WIDTH, HEIGHT):
            raise StepFailed(f"the window is {width} x {height}")
        data = grab(s, w, 0, 0, DOCK, height)
        boxes = check_boxes(data, DOCK, height)
        if len(boxes) != 3:
            raise StepFailed(f"expected the three check boxes of the control bar, found {boxes}")
        s.click(w, *boxes[1])  # Fit to Window, Auto-Scrolling, Draw Arrows
        s.until("Auto-Scrolling to take the click", lambda: grab(s, w, 0, 0, DOCK, height) != data)
        s.shot("vistrel_auto_scrolling")

    def frames_arrive():
        # LED 2 only: the view has no tail 1 to follow, and still shows every new frame.
        before = view_pixels()
        # The newest points may have walked out of the shown rows; the fading tail is still there.
        if len(tail_shades(before)) < 3:
            raise StepFailed("no tail of LED 2 in the view")
        s.until("the view to change as frames arrive", lambda: view_pixels() != before)
        s.shot("vistrel_led2_moves")

    def server_stops():
        before = s.windows()
        server.terminate()
        if server.wait(10) != 0:
            raise StepFailed(f"the stand-in server ended with {server.returncode}")
        box = s.wait_new_window(before, timeout=5)
        if box is None or s.title(box) != "ZentClient DLL":
            raise StepFailed(f"the viewer did not report the closed server; open: {s.titles()}")
        s.shot("vistrel_server_closed")
        s.key(box, "Return")
        s.wait_gone(box)
        s.settle(1.0)
        if "ZentClient DLL" in s.titles():
            raise StepFailed("the closed server was reported more than once")
        s.until("the Connect button to read Connect again", lambda: control() == state["disconnected"])
        still = view_pixels()
        s.settle(0.5)
        if view_pixels() != still:
            raise StepFailed("the view still changes without a server")
        s.shot("vistrel_disconnected")

    def dialog(keys, title, shot):
        before = s.windows()
        s.key(state["w"], *keys)
        w = s.wait_new_window(before)
        if w is None or s.title(w) != title:
            raise StepFailed(f"no {title} window; open: {s.titles()}")
        s.settle(0.5)
        s.shot(shot)
        s.key(w, "Escape")
        s.wait_gone(w)

    def options():
        before = s.windows()
        s.key(state["w"], "alt+t")
        s.settle(0.3)
        s.key(state["w"], "Down", "Return")
        w = s.wait_new_window(before)
        if w is None or s.title(w) != "Options":
            raise StepFailed(f"no Options dialog; open: {s.titles()}")
        s.shot("vistrel_options")
        s.key(w, "Escape")
        s.wait_gone(w)

    def server_paused():
        """Ctrl+Z in the server's terminal: the viewer's polls must not wait for it."""
        server.send_signal(signal.SIGSTOP)
        try:
            s.settle(3.0)  # far more polls than the server's socket queues
            options()
            s.shot("vistrel_server_stopped_options")
            if control() == state["disconnected"]:
                raise StepFailed("a stopped server ended the connection")
        finally:
            server.send_signal(signal.SIGCONT)
        s.settle(0.5)

    def close():
        s.key(state["w"], "alt+f")
        s.settle(0.3)
        s.key(state["w"], "Up", "Return")
        code = s.wait_exit(15)
        if code != 0:
            raise StepFailed(f"exit status {code}")

    def settings_kept():
        values = os.path.join(s.env["ZENT_REGISTRY_ROOT"], "HKCU", "Software", "Zentor Inc", "Vistrel", "General",
                              "%values")
        if not os.path.exists(values):
            raise StepFailed("Vistrel kept no settings")
        text = open(values).read()
        for name in ("MaxTailLength", "MotionRangeSecs", "WhichDI"):
            if name not in text:
                raise StepFailed(f"{name} is not among the kept settings")
        placement = os.path.join(os.path.dirname(os.path.dirname(values)), "Window Size", "%values")
        if not os.path.exists(placement):
            raise StepFailed("the window placement was not kept")

    def unsaved_settings_told():
        """A FIFO where the colours are kept: the settings cannot be saved at exit, which is told
        once, naming the file; the FIFO stays."""
        colors = os.path.join(s.env["ZENT_REGISTRY_ROOT"], "HKCU", "Software", "Zentor Inc", "Vistrel", "Colors",
                              "%values")
        os.remove(colors)
        os.mkfifo(colors, 0o600)
        s.start(PROGRAM)
        state["w"] = s.wait_window(MAIN, timeout=30)
        s.settle(0.8)
        s.key(state["w"], "alt+f")
        s.settle(0.3)
        s.key(state["w"], "Up", "Return")
        box = s.wait_new_window([state["w"]], timeout=10)
        if box is None or s.title(box) != "Vistrel":
            raise StepFailed(f"no message about the unsaved settings; open: {s.titles()}")
        s.shot("vistrel_settings_not_saved")
        s.key(box, "Return")
        code = s.wait_exit(15)
        if code != 0:
            raise StepFailed(f"exit status {code}")
        if not stat.S_ISFIFO(os.lstat(colors).st_mode):
            raise StepFailed("the FIFO at the colours' file was replaced")

    def settings_past_a_size_limit():
        """Under a file-size limit every settings file to be written at exit is larger than the
        limit: the program ends normally (the boxes that tell what could not be saved answered),
        and the settings it kept before are as they were, with no temporary file beside them."""
        folder = os.path.join(s.env["ZENT_REGISTRY_ROOT"], "HKCU", "Software", "Zentor Inc", "Vistrel")

        def kept():
            files = {}
            for top, _, names in os.walk(folder):
                for name in names:
                    path = os.path.join(top, name)
                    files[path] = open(path, "rb").read() if stat.S_ISREG(os.lstat(path).st_mode) else "special"
            return files

        before = kept()
        s.start(PROGRAM)
        w = s.wait_window(MAIN, timeout=30)
        s.settle(0.8)
        s.file_size_limit(1)
        s.key(w, "alt+f")
        s.settle(0.3)
        s.key(w, "Up", "Return")
        end = time.monotonic() + s.limit(20)
        while s.app.poll() is None and time.monotonic() < end:
            for box in s.windows():
                if box != w and s.title(box) == "Vistrel":
                    try:
                        s.key(box, "Return")
                    except StepFailed:
                        if s.app.poll() is None and box in s.windows():
                            raise  # else the box went, or the program ended, meanwhile
            time.sleep(0.2)
        code = s.wait_exit(5)
        if code != 0:
            raise StepFailed(f"exit status {code}{', signal ' + str(-code) if code < 0 else ''}")
        if kept() != before:
            raise StepFailed("the kept settings changed, or a temporary file was left beside them")

    def unusable_settings_told():
        """Values files that cannot be used, as a crash or a full disk may leave them (random
        bytes where the general settings are kept, the colours' file far too large): the start
        tells both in one box before the main window, naming each file and why; Vistrel then
        starts and, at exit, replaces both without another word."""
        folder = os.path.join(s.env["ZENT_REGISTRY_ROOT"], "HKCU", "Software", "Zentor Inc", "Vistrel")
        general = os.path.join(folder, "General", "%values")
        colors = os.path.join(folder, "Colors", "%values")
        with open(general, "wb") as f:
            f.write(bytes(random.Random(64).randrange(256) for _ in range(3000)))
        os.remove(colors)  # the FIFO of an earlier step
        with open(colors, "wb") as f:
            f.truncate(100 << 20)  # sparse
        s.start(PROGRAM)
        box = s.wait_window("Vistrel", timeout=30)
        s.settle(0.5)
        s.shot("vistrel_settings_not_read")
        if s.windows(MAIN):
            raise StepFailed("the main window came before the box about the settings")
        text = s.text_of(box)
        for want in ("The settings cannot be read from these files", "General/%values", "Colors/%values",
                     "it is not a values file of the key store", "it is larger than 67108864 bytes",
                     "Vistrel starts with the default values"):
            if read_as(want) not in read_as(text):
                raise StepFailed(f"the box does not say '{want}': {text!r}")
        s.key(box, "Return")
        s.wait_gone(box)
        w = s.wait_window(MAIN, timeout=30)
        s.key(w, "alt+f")
        s.settle(0.3)
        s.key(w, "Up", "Return")
        code = s.wait_exit(15)
        if code != 0:
            raise StepFailed(f"exit status {code}")
        if "MaxTailLength" not in open(general, encoding="utf-8", errors="replace").read():
            raise StepFailed("the general settings' file was not replaced at exit")
        if os.path.getsize(colors) > 4096:
            raise StepFailed(f"the colours' file was not replaced at exit ({os.path.getsize(colors)} bytes)")

    s.step("start the stand-in acquisition server", server_up)
    s.step("start Vistrel", start)
    s.step("connect from the File menu and follow the walk", connect)
    s.step("a window lower than the field, Auto-Scrolling on", auto_scrolling)
    s.step("frames of LED 2 arrive and the view shows them", frames_arrive)
    s.step("open the options from the Tools menu and close them", options)
    s.step("customise the toolbar from the Tools menu", lambda: dialog(("alt+t", "Return"), "Customize",
                                                                       "vistrel_customize"))
    s.step("the server is stopped with SIGSTOP: the options still open", server_paused)
    s.step("the server stops: reported once, the viewer disconnected", server_stops)
    s.step("print preview from the File menu pauses and shows the field",
           lambda: dialog(("alt+f", "Down", "Down", "Return"), "Print Preview", "vistrel_print_preview"))
    s.step("close from the File menu", close, ends=True)
    s.step("the settings are kept", settings_kept)
    s.step("settings that cannot be saved are told at exit, naming the file", unsaved_settings_told,
           ends=True)
    s.step("settings past a file-size limit at exit: a normal end, the kept settings as they were",
           settings_past_a_size_limit, ends=True)
    s.step("values files that cannot be used are told at start, then replaced at exit", unusable_settings_told,
           ends=True)
