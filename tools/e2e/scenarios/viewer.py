"""Vistrel as a person uses it against the stand-in acquisition server: connected from the File
menu, the tail follows the walking animal, the options opened and closed, disconnected,
closed from the File menu; the settings and the window placement it keeps are in the key store.

The File menu's first item is Connect: Alt+F, Return; then Print and Print Preview. The Tools menu\nholds Customize, then Options.
"""
import os
import subprocess
import time

from e2e import StepFailed

MAIN = r"Untitled - Vistrel"
PROGRAM = "Vistrel"


def run(s):
    log = open(os.path.join(s.out, "ZentServerStandin.log"), "a")
    server = subprocess.Popen([os.path.join(s.bin, "ZentServerStandin"), "--seed=3"], env=s.env, cwd=s.work,
                              stdout=log, stderr=subprocess.STDOUT)
    s.procs.append(server)
    handle_file = os.path.join(s.env["ZENT_REGISTRY_ROOT"], "HKCU", "Software", "Zentor", "Server", "General",
                               "%values")
    state = {}

    def server_up():
        end = time.monotonic() + 10
        while time.monotonic() < end:
            if server.poll() is not None:
                raise StepFailed(f"the stand-in server ended ({server.returncode})")
            if os.path.exists(handle_file) and f"Handle\t{server.pid}" in open(handle_file).read():
                return
            time.sleep(0.05)
        raise StepFailed("the stand-in server did not publish its handle")

    def start():
        s.start(PROGRAM)
        state["w"] = s.wait_window(MAIN, timeout=30)
        s.settle(0.8)
        s.shot("vistrel_started")

    def connect():
        s.activate(state["w"])
        s.key("alt+f")
        s.settle(0.3)
        s.key("Return")
        s.settle(3.0)
        s.shot("vistrel_follows_the_walk")

    def dialog(keys, title, shot):
        s.activate(state["w"])
        before = s.windows()
        s.key(*keys)
        w = s.wait_new_window(before)
        if w is None or s.title(w) != title:
            raise StepFailed(f"no {title} window; open: {s.titles()}")
        s.settle(0.5)
        s.shot(shot)
        s.key("Escape")
        s.wait_gone(w)

    def options():
        s.activate(state["w"])
        before = s.windows()
        s.key("alt+t")
        s.settle(0.3)
        s.key("Down", "Return")
        w = s.wait_new_window(before)
        if w is None or s.title(w) != "Options":
            raise StepFailed(f"no Options dialog; open: {s.titles()}")
        s.shot("vistrel_options")
        s.key("Escape")
        s.wait_gone(w)

    def close():
        s.activate(state["w"])
        s.key("alt+f")
        s.settle(0.3)
        s.key("Up", "Return")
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

    s.step("start the stand-in acquisition server", server_up)
    s.step("start Vistrel", start)
    s.step("connect from the File menu and follow the walk", connect)
    s.step("open the options from the Tools menu and close them", options)
    s.step("customise the toolbar from the Tools menu", lambda: dialog(("alt+t", "Return"), "Customize",
                                                                       "vistrel_customize"))
    s.step("print preview from the File menu pauses and shows the field",
           lambda: dialog(("alt+f", "Down", "Down", "Return"), "Print Preview", "vistrel_print_preview"))
    s.step("disconnect again", lambda: (s.activate(state["w"]), s.key("alt+f"), s.settle(0.3), s.key("Return"),
                                        s.settle(0.5)))
    s.step("close from the File menu", close, ends=True)
    s.step("the settings are kept", settings_kept)
    server.terminate()
    if server.wait(10) != 0:
        raise StepFailed(f"the stand-in server ended with {server.returncode}")
