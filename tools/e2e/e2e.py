#!/usr/bin/env python3
"""Drives a suite program through real windows, as a person would: an X server of its own
(Xvfb), real key and mouse events from outside the process (xdotool), screenshots of the main
steps. A scenario file per program says what to do; this file knows how.

    e2e.py --bin BUILD/bin --out BUILD/e2e/NAME --scenario tools/e2e/scenarios/NAME.py

The scenario module defines run(session). Every step that fails raises StepFailed; the
process prints "N passed, N failed" at the end and exits non-zero on a failure.

Keys and clicks name the window they are for, which is focused and checked first; the outside
tools run on one thread within a limit; every wait is for a condition, its limit scaled by the
machine's load per core and VIDARRA_E2E_SLOW (a factor). scripts/test-busy runs every scenario
beside twice as many busy processes as cores.
"""
import argparse
import importlib.util
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback


class StepFailed(Exception):
    pass


def slowness():
    """How much longer than on a quiet machine every wait may take: VIDARRA_E2E_SLOW (a factor, 1
    when unset) times the machine's load per core where that is above one. Limits only bound a
    wait for a condition, so a generous one costs nothing when things go right."""
    factor = float(os.environ.get("VIDARRA_E2E_SLOW") or 1)
    return factor * max(1.0, os.getloadavg()[0] / (os.cpu_count() or 1))


def _run(args, timeout=10, env=None, check=True, text=True, input=None):
    """Runs an outside program to its end within timeout seconds (scaled for a busy machine)."""
    limit = timeout * slowness()
    try:
        p = subprocess.run(args, capture_output=True, text=text, timeout=limit, env=env, input=input)
    except subprocess.TimeoutExpired:
        raise StepFailed(f"{' '.join(args)} did not end within {limit:.0f} s")
    if check and p.returncode != 0:
        err = p.stderr if text else p.stderr.decode(errors="replace")
        raise StepFailed(f"{' '.join(args)} failed ({p.returncode}): {err.strip()}")
    return p.stdout


class Session:
    """One X server, the programs started on it, and the steps taken."""

    def __init__(self, bin_dir, out_dir, width=1600, height=1000):
        self.bin = os.path.abspath(bin_dir)
        self.out = os.path.abspath(out_dir)
        os.makedirs(self.out, exist_ok=True)
        self.work = tempfile.mkdtemp(prefix="vidarra-e2e-")
        self.home = os.path.join(self.work, "home")
        os.makedirs(self.home)
        self.size = (width, height)
        self.steps = 0
        self.failed = 0
        self.procs = []
        self.app = None
        self.shots = 0
        self.no_window_manager = False
        self._start_x()

    # -- X server ------------------------------------------------------------------------

    def _start_x(self):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", f"{self.size[0]}x{self.size[1]}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise StepFailed("Xvfb did not start")
        self.display = ":" + number
        self.env = dict(os.environ)
        self.env.update({
            "DISPLAY": self.display,
            "HOME": self.home,
            "ZENT_HOME": self.home,
            "ZENT_REGISTRY_ROOT": os.path.join(self.home, "registry"),
            "XDG_RUNTIME_DIR": self.work,
            "XDG_CONFIG_HOME": os.path.join(self.work, "config"),
            "XDG_DATA_HOME": os.path.join(self.work, "data"),
            "QT_QPA_PLATFORM": "xcb",
            "LC_ALL": "C.UTF-8",
        })
        self.env.pop("WAYLAND_DISPLAY", None)
        # The outside tools run on one thread each: beside a busy machine's work, tesseract's
        # threads wait for each other for minutes.
        self.tool_env = dict(self.env, OMP_THREAD_LIMIT="1")

    def close(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        if self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    # -- programs ------------------------------------------------------------------------

    def tool(self, name, *args, timeout=60):
        """Runs a command-line program of the build (make-sample, projectcheck) to its end."""
        return _run([os.path.join(self.bin, name), *args], timeout=timeout, env=self.env)

    def start(self, name, *args):
        """Starts a window program and waits for its main window."""
        log = open(os.path.join(self.out, f"{name}.log"), "a")
        p = subprocess.Popen([os.path.join(self.bin, name), *args], env=self.env, cwd=self.work,
                             stdout=log, stderr=subprocess.STDOUT)
        self.procs.append(p)
        self.app = p
        return p

    def alive(self, what=""):
        if self.app is None or self.app.poll() is not None:
            code = None if self.app is None else self.app.returncode
            raise StepFailed(f"the program is gone {what} (exit status {code}"
                             f"{', signal ' + str(-code) if code is not None and code < 0 else ''})")

    def file_size_limit(self, limit):
        """Sets the running program's file-size limit to limit bytes, as `prlimit --fsize` on a
        shared machine does, or lifts it again with None."""
        _, hard = resource.prlimit(self.app.pid, resource.RLIMIT_FSIZE)
        resource.prlimit(self.app.pid, resource.RLIMIT_FSIZE, (hard if limit is None else limit, hard))

    def limit(self, seconds):
        """A wait's limit of seconds on a quiet machine, as long as it must be on this one now."""
        return seconds * slowness()

    def until(self, what, ready, timeout=10, poll=0.05):
        """Waits for ready() to be true (returned) within the limit; else says what it waited for
        (what, or what() then)."""
        limit = self.limit(timeout)
        end = time.monotonic() + limit
        while True:
            got = ready()
            if got:
                return got
            if time.monotonic() > end:
                raise StepFailed(f"waited {limit:.0f} s for {what() if callable(what) else what}")
            time.sleep(poll)

    def wait_exit(self, timeout=15):
        """Waits for the program to end by itself; its exit status."""
        limit = self.limit(timeout)
        try:
            code = self.app.wait(limit)
        except subprocess.TimeoutExpired:
            raise StepFailed(f"the program did not end within {limit:.0f} s")
        self.app = None
        return code

    # -- windows -------------------------------------------------------------------------

    def xdo(self, *args, timeout=10, check=True):
        return _run(["xdotool", *args], timeout=timeout, env=self.env, check=check)

    def windows(self, name=".", pid=True):
        """Visible windows whose title matches the pattern (of our program when pid)."""
        args = ["search", "--onlyvisible"]
        if pid and self.app is not None:
            # A title asked for must be the program's (a search takes any condition by default).
            args += (["--all"] if name != "." else []) + ["--pid", str(self.app.pid)]
        out = self.xdo(*args, "--name", name, check=False)
        return [w for w in out.split()]

    def title(self, wid):
        return self.xdo("getwindowname", wid, check=False).strip()

    def titles(self):
        return sorted(self.title(w) for w in self.windows())

    def wait_window(self, pattern, timeout=15):
        """Waits for a visible window of the program whose whole title matches the pattern."""
        limit = self.limit(timeout)
        end = time.monotonic() + limit
        rx = re.compile(pattern)
        while time.monotonic() < end:
            self.alive(f"while waiting for a window '{pattern}'")
            for w in self.windows():
                if rx.fullmatch(self.title(w)):
                    return w
            time.sleep(0.05)
        raise StepFailed(f"no window '{pattern}' appeared within {limit:.0f} s; open: {self.titles()}")

    def wait_gone(self, wid, timeout=10):
        limit = self.limit(timeout)
        end = time.monotonic() + limit
        while time.monotonic() < end:
            self.alive("while waiting for a window to close")
            if wid not in self.windows():
                return
            time.sleep(0.05)
        raise StepFailed(f"window '{self.title(wid)}' did not close within {limit:.0f} s")

    def wait_new_window(self, before, timeout=15):
        """A window that was not there before, or None after the timeout."""
        end = time.monotonic() + self.limit(timeout)
        while time.monotonic() < end:
            self.alive("while waiting for a dialog")
            new = [w for w in self.windows() if w not in before]
            if new:
                return new[-1]
            time.sleep(0.05)
        return None

    def geometry(self, wid):
        out = self.xdo("getwindowgeometry", "--shell", wid)
        g = dict(line.split("=", 1) for line in out.split())
        return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])

    def focused(self):
        """The window that has the input focus, or None (no window, or the pointer's)."""
        out = self.xdo("getwindowfocus", "-f", check=False).strip()
        return out if out.isdigit() and int(out) > 1 else None

    def active(self):
        """The window manager's active window; None where no window manager answers (bare Xvfb,
        asked once: none comes later)."""
        if self.no_window_manager:
            return None
        out = self.xdo("getactivewindow", check=False).strip()
        self.no_window_manager = not out
        return out or None

    def activate(self, wid, timeout=10):
        """Makes wid the active, focused window and checks that it is, trying again within the
        limit: keys sent before a new window has the focus go to another one."""
        limit = self.limit(timeout)
        end = time.monotonic() + limit
        while True:
            self.alive(f"while giving the focus to window {wid}")
            if self.focused() == wid and self.active() in (None, wid):
                return wid
            if time.monotonic() > end:
                raise StepFailed(f"window {wid} '{self.title(wid)}' did not take the focus within {limit:.0f} s; "
                                 f"the focus is on {self.focused()}; open: {self.titles()}")
            self.xdo("windowactivate", "--sync", wid, check=False)
            self.xdo("windowfocus", "--sync", wid, check=False)
            if self.focused() != wid:
                time.sleep(0.05)

    # -- input: every key and click goes to the window it is meant for --------------------

    def settle(self, seconds=0.15):
        time.sleep(seconds)

    def key(self, wid, *keys, delay=0.08):
        """Keys for the window wid (found by its title): it is made the focused window, and
        checked to be, before each key. Keys for an open menu go to its window."""
        if not str(wid).isdigit():
            raise TypeError(f"key() takes the window the keys are for first, not {wid!r}")
        for k in keys:
            self.activate(wid)
            self.xdo("key", "--clearmodifiers", k)
            self.settle(delay)

    def type(self, wid, text):
        self.activate(wid)
        self.xdo("type", "--delay", "20", text, timeout=10 + len(text) // 10)
        self.settle()

    def under_pointer(self):
        out = self.xdo("getmouselocation", "--shell")
        return dict(line.split("=", 1) for line in out.split()).get("WINDOW")

    def click(self, wid, x, y, button=1, over=None, repeat=1):
        """Clicks at a point of a window, in its own coordinates (repeat: a double click). The
        window is focused first, and the point must lie on it (or on the window over, a popup
        opened from it)."""
        wx, wy, _, _ = self.geometry(wid)
        self.click_screen(wid, wx + x, wy + y, button, over, repeat)

    def click_screen(self, wid, x, y, button=1, over=None, repeat=1):
        """Clicks at a point of the screen that lies on the window wid (or over)."""
        self.activate(wid)
        self.xdo("mousemove", str(x), str(y))
        target = over or wid
        self.until(f"the pointer at {x}, {y} to be over window {target} '{self.title(target)}' "
                   f"(it is over {self.under_pointer()})", lambda: self.under_pointer() == target, timeout=5)
        self.settle(0.05)
        self.xdo("click", "--repeat", str(repeat), "--delay", "80", str(button))
        self.settle()

    # -- records -------------------------------------------------------------------------

    def shot(self, name):
        """Screenshot of the whole screen into the output folder."""
        self.shots += 1
        path = os.path.join(self.out, f"{self.shots:02d}_{name}.png")
        self.ffmpeg("-y", "-f", "x11grab", "-video_size", f"{self.size[0]}x{self.size[1]}", "-i", self.display,
                    "-frames:v", "1", path)
        return path

    def ffmpeg(self, *args, timeout=20, text=False):
        """ffmpeg on one thread within a time limit; its output (the last argument names it)."""
        return _run(["ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1", "-filter_threads", "1",
                     *args[:-1], "-threads", "1", args[-1]], timeout=timeout, env=self.tool_env, text=text)

    def ffprobe(self, *args, timeout=60):
        """ffprobe on one thread within a time limit: what it prints."""
        return _run(["ffprobe", "-threads", "1", *args], timeout=timeout, env=self.tool_env)

    def grab(self, x, y, width, height):
        """The raw RGB pixels of a rectangle of the screen."""
        data = self.ffmpeg("-f", "x11grab", "-video_size", f"{width}x{height}", "-i", f"{self.display}+{x},{y}",
                           "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-")
        if len(data) != width * height * 3:
            raise StepFailed(f"the screen grab of {width} x {height} at {x}, {y} came short ({len(data)} bytes)")
        return data

    def text_of(self, wid):
        """The text a window shows, read from its pixels by tesseract: a message box on X11
        offers no other way to read it. Letters alike in shape may come back mixed up (see
        read_as)."""
        if shutil.which("tesseract") is None:
            raise StepFailed("tesseract is missing (scripts/install-deps installs it)")
        x, y, width, height = self.geometry(wid)
        path = os.path.join(self.work, "text_of.png")
        # Twice the size reads more surely than the screen's small type.
        self.ffmpeg("-y", "-f", "x11grab", "-video_size", f"{width}x{height}", "-i", f"{self.display}+{x},{y}",
                    "-frames:v", "1", "-vf", "scale=iw*2:ih*2", path)
        # One thread (tool_env): with every core taken, its threads waited minutes for each other.
        return _run(["tesseract", path, "-"], timeout=30, env=self.tool_env)

    def step(self, name, fn, *args, ends=False):
        """One named step: runs it, checks the program is still alive (unless the step ends
        it), counts it."""
        self.steps += 1
        t = time.monotonic()
        try:
            fn(*args)
            if self.app is not None and not ends:
                self.alive("after the step")
            print(f"ok   {self.steps:3d} {name} ({time.monotonic() - t:.1f} s)", flush=True)
        except Exception as e:  # noqa: BLE001 - every failure of a step is reported the same way
            self.failed += 1
            print(f"FAIL {self.steps:3d} {name}: {e}", flush=True)
            if not isinstance(e, StepFailed):
                traceback.print_exc()
            try:
                self.shot("FAILED_" + re.sub(r"\W+", "_", name))
            except Exception:  # noqa: BLE001
                pass
            raise


def read_as(text):
    """Text made comparable with what tesseract read (the same done to both): letters it mixes up
    (l, I, i, 1, |; O, 0) made one, case and spaces dropped."""
    return re.sub(r"\s+", "", text.lower().translate(str.maketrans("i1|0", "lllo")))


def open_menu_item(s, wid, letter, downs, sub):
    """A menu item of the window wid by the menu's letter and Downs (negative: Ups), then Downs in
    its submenu."""
    s.key(wid, "alt+" + letter)
    s.settle(0.2)
    s.key(wid, *(["Down"] * downs if downs >= 0 else ["Up"] * -downs))
    if sub is not None:
        s.key(wid, "Right")
        s.key(wid, *(["Down"] * sub))
    s.key(wid, "Return")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", required=True, help="folder of the built programs")
    ap.add_argument("--out", required=True, help="folder for screenshots and logs")
    ap.add_argument("--scenario", required=True, help="scenario file defining run(session)")
    a = ap.parse_args()

    for tool in ("Xvfb", "xdotool", "ffmpeg"):
        if shutil.which(tool) is None:
            print(f"e2e: {tool} is missing (scripts/install-deps installs it)", file=sys.stderr)
            return 2
    sys.dont_write_bytecode = True  # nothing written into the source tree
    spec = importlib.util.spec_from_file_location("scenario", a.scenario)
    scenario = importlib.util.module_from_spec(spec)
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    spec.loader.exec_module(scenario)

    s = Session(a.bin, a.out)
    signal.signal(signal.SIGTERM, lambda *_: (s.close(), sys.exit(1)))
    started = time.monotonic()
    try:
        scenario.run(s)
    except Exception:  # noqa: BLE001 - reported by the step that failed
        if s.failed == 0:
            s.failed = 1
            traceback.print_exc()
    finally:
        s.close()
    print(f"e2e: {time.monotonic() - started:.1f} s, screenshots in {s.out}")
    print(f"{s.steps - s.failed} passed, {s.failed} failed")
    return 1 if s.failed else 0


if __name__ == "__main__":
    sys.exit(main())
