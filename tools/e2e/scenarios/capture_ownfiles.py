"""VidarraCapture over its own files when they are no regular files: Config.txt is a link to
/dev/zero (the program used to show a black window and spin for ever) and the settings file
chosen by File > Load Settings is a FIFO nobody writes to. The program must start, say what it
cannot read, refuse the FIFO at once, end normally, and leave the link and the FIFO as they
were. A Config.txt far too large is set aside under a name of its own before a new one is
written, and the message says where it went. Started without its camera, the program says so
over no window of its own (never over a window of empty values) and ends."""
import os
import stat
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2e import StepFailed  # noqa: E402
import capture  # noqa: E402


def boxes(s, main):
    return [w for w in s.windows() if w != main and s.title(w)]


def dismiss_boxes(s, main, name, least=1, timeout=10):
    """Answers every message box of the program with Return; at least `least` must come."""
    seen = 0
    end = time.monotonic() + s.limit(timeout)
    while time.monotonic() < end:
        found = boxes(s, main)
        if not found:
            if seen >= least:
                return seen
            time.sleep(0.1)
            continue
        box = found[0]
        s.shot(f"{name}_{seen + 1}")
        s.key(box, "Return")
        s.wait_gone(box)
        seen += 1
        end = time.monotonic() + s.limit(2)  # a next box comes soon or not at all
    if seen < least:
        raise StepFailed(f"expected a message, saw {seen}; open: {s.titles()}")
    return seen


def run(s):
    s.env["ZENT_CAMERA"] = "synthetic"
    config = os.path.join(s.home, "Config.txt")
    os.symlink("/dev/zero", config)
    fifo = os.path.join(s.home, "Fifo.txt")
    os.mkfifo(fifo)
    state = {}

    def start():
        s.start(capture.PROGRAM)
        state["main"] = s.wait_window(capture.MAIN, timeout=30)
        dismiss_boxes(s, state["main"], "config_refused")
        s.settle(0.5)
        s.shot("started")

    def load_fifo_settings():
        main = capture.focus_main(s)
        before = s.windows()
        capture.file_menu(s, "l")  # File > Load Settings...
        d = s.wait_new_window(before, timeout=15)
        if d is None:
            raise StepFailed(f"no file dialog; open: {s.titles()}")
        s.type(d, fifo)
        s.key(d, "Return")
        s.wait_gone(d, timeout=15)
        dismiss_boxes(s, main, "settings_refused")

    def exit_program():
        main = capture.focus_main(s)
        s.key(main, "alt+f")
        s.settle(0.2)
        s.key(main, "Up")
        s.settle(0.3)
        s.key(main, "Return")
        # The notice that the settings cannot be kept comes once, at the start or here.
        dismiss_boxes(s, main, "exit", least=0, timeout=3)
        code = s.wait_exit(timeout=30)
        if code != 0:
            raise StepFailed(f"exit status {code}")

    def untouched():
        if not os.path.islink(config) or os.readlink(config) != "/dev/zero":
            raise StepFailed("Config.txt is no longer the link to /dev/zero")
        if not stat.S_ISCHR(os.stat("/dev/zero").st_mode):
            raise StepFailed("/dev/zero is no longer a device")
        if not stat.S_ISFIFO(os.lstat(fifo).st_mode):
            raise StepFailed(f"{fifo} is no longer a FIFO")

    s.step("start over Config.txt linked to /dev/zero: it is refused with a message", start)
    s.step("File > Load Settings of a FIFO: refused at once with a message", load_fifo_settings)
    s.step("File > Exit ends the program", exit_program, ends=True)
    s.step("the link, the device and the FIFO are as they were", untouched)

    big = os.path.join(s.home, "Config.txt.unreadable")

    def start_over_huge_config():
        os.unlink(config)
        with open(config, "w", encoding="ascii") as f:
            f.write("Version=2\nEquipment=Zentor Archivon 2.2 or earlier\nRecording Dir=" + s.home +
                    "/Lab/\n" + "#" * 100000 + "\n")
        with open(config, "rb") as f:
            state["huge"] = f.read()
        s.start(capture.PROGRAM)
        state["main"] = s.wait_window(capture.MAIN, timeout=30)
        dismiss_boxes(s, state["main"], "config_set_aside")
        with open(big, "rb") as f:
            if f.read() != state["huge"]:
                raise StepFailed(f"{big} does not hold the file that could not be read")
        with open(config, encoding="ascii") as f:
            if not f.read().startswith("Version=2\nEquipment=Zentor HNQ\n"):
                raise StepFailed("no new Config.txt was written")
        exit_program()

    def no_camera():
        s.env["ZENT_CAMERA"] = "No Such Camera"
        s.start(capture.PROGRAM)
        box = s.wait_window(r"Vidarra Capture", timeout=30)
        s.settle(0.5)
        s.shot("camera_not_found")
        behind = [s.title(w) for w in s.windows() if w != box]
        if behind or s.title(box) != "Vidarra Capture":
            raise StepFailed(f"the box is not alone: {s.titles()}")
        s.key(box, "Return")
        code = s.wait_exit(timeout=30)
        if code != 1:
            raise StepFailed(f"exit status {code}")
        s.env["ZENT_CAMERA"] = "synthetic"

    s.step("start over a Config.txt far too large: it is set aside, and a new one is written",
           start_over_huge_config, ends=True)
    s.step("start without the camera: the message comes over no window, and the program ends", no_camera,
           ends=True)
