"""Reverza as a person runs it: in a terminal window, over an old installation's files, then
the restored files looked at."""
import os
import subprocess
import time

from e2e import StepFailed

CONFIG_LINES = ["Version=1"] + [f"Key{i}={i}" for i in range(2, 11)] + ["Settings File="] + \
    [f"Key{i}={i}" for i in range(12, 18)]


def run(s):
    old = os.path.join(s.home, "Zentor", "Vidarra", "Capture")
    data = os.path.join(s.home, "ZentorData")
    new_config = os.path.join(s.home, "Config.txt")  # ZENT_HOME is the capture program's folder
    state = {}

    def old_installation():
        os.makedirs(old)
        os.makedirs(data)
        with open(os.path.join(old, "Config.txt"), "w", newline="") as f:
            f.write("\r\n".join(CONFIG_LINES) + "\r\n")
        with open(os.path.join(old, "Settings.txt"), "w") as f:
            f.write("Version=4\nTrackerMode=1\n")
        with open(os.path.join(old, "Bgr.bin"), "wb") as f:
            f.write(bytes(range(256)))

    def terminal():
        env = dict(s.env)
        env["PATH"] = s.bin + os.pathsep + env.get("PATH", "")
        p = subprocess.Popen(["xterm", "-T", "Terminal", "-geometry", "110x32+40+40", "-e", "bash",
                              "--norc", "--noprofile"], env=env, cwd=s.home)
        s.procs.append(p)
        s.app = p
        state["term"] = s.activate(s.wait_window("Terminal"))
        s.settle(0.5)

    def typed(line, transcript, wait=True):
        """A command line typed into the terminal, its output and exit status kept in transcript;
        with wait, until the status is there."""
        s.type(state["term"], f"{line} > {transcript} 2>&1; echo exit=$? >> {transcript}; cat {transcript}")
        s.key(state["term"], "Return")

        def ended():
            return os.path.exists(transcript) and "exit=" in open(transcript).read()

        if wait:
            s.until(f"'{line}' to end in the terminal", ended, poll=0.1)
        return open(transcript).read() if os.path.exists(transcript) else ""

    def run_reverza():
        text = typed("Reverza", os.path.join(s.work, "reverza_ran.txt"))
        s.settle(0.5)
        s.shot("reverza_ran")
        if "exit=0" not in text:
            raise StepFailed(f"Reverza did not end with 0: {text!r}")

    def restored():
        if os.path.exists(os.path.join(old, "Config.txt")):
            raise StepFailed("the old configuration is still there")
        with open(new_config) as f:
            lines = f.read().split("\n")
        want = ["Version=2"] + CONFIG_LINES[1:10] + \
            ["Settings File=" + os.path.join(data, "Settings.txt")] + CONFIG_LINES[11:] + [""]
        if lines != want:
            raise StepFailed(f"restored configuration is {lines!r}")
        with open(os.path.join(data, "Settings.txt")) as f:
            if f.read() != "Version=4\nTrackerMode=1\n":
                raise StepFailed("the settings file was not copied as it was")
        with open(os.path.join(data, "Settings.bin"), "rb") as f:
            if f.read() != bytes(range(256)):
                raise StepFailed("the background image was not copied")

    def settings_already_there():
        """Another old installation while ZentorData/Settings.txt stands: refused, nothing changed."""
        with open(os.path.join(old, "Config.txt"), "w", newline="") as f:
            f.write("\r\n".join(CONFIG_LINES) + "\r\n")
        with open(os.path.join(old, "Settings.txt"), "w") as f:
            f.write("Version=5\nTrackerMode=2\n")
        before = open(new_config).read()
        transcript = os.path.join(s.work, "reverza_refused.txt")
        text = typed("Reverza", transcript)
        s.settle(0.5)
        s.shot("reverza_refused")
        if "exit=1" not in text or os.path.join(data, "Settings.txt") + " already exists" not in text:
            raise StepFailed(f"the run was not refused with its reason: {text!r}")
        if open(new_config).read() != before:
            raise StepFailed("a refused run changed the configuration")
        if not os.path.exists(os.path.join(old, "Config.txt")):
            raise StepFailed("a refused run removed the old configuration")
        os.remove(os.path.join(old, "Config.txt"))

    def fifo_refused():
        """A FIFO where the old settings were: refused at once, naming it, nothing changed."""
        old_config = os.path.join(old, "Config.txt")
        old_settings = os.path.join(old, "Settings.txt")
        with open(old_config, "w", newline="") as f:
            f.write("\r\n".join(CONFIG_LINES) + "\r\n")
        os.remove(old_settings)
        os.mkfifo(old_settings)
        before = open(new_config).read()
        transcript = os.path.join(s.work, "reverza_fifo.txt")
        typed("Reverza", transcript, wait=False)
        end = time.monotonic() + s.limit(10)
        while time.monotonic() < end and "exit=" not in (open(transcript).read() if os.path.exists(transcript) else ""):
            time.sleep(0.1)
        text = open(transcript).read() if os.path.exists(transcript) else ""
        if "exit=" not in text:
            # Let a run stuck on the FIFO go on, so the terminal is free again.
            fd = os.open(old_settings, os.O_WRONLY | os.O_NONBLOCK)
            os.close(fd)
            raise StepFailed("Reverza waited on the FIFO")
        s.settle(0.5)
        s.shot("reverza_fifo")
        if "exit=1" not in text or old_settings + ": it is a FIFO, not a regular file" not in text:
            raise StepFailed(f"the FIFO was not refused with its reason: {text!r}")
        if open(new_config).read() != before:
            raise StepFailed("a refused run changed the configuration")
        if not os.path.exists(old_config):
            raise StepFailed("a refused run removed the old configuration")
        os.remove(old_settings)
        os.remove(old_config)

    def run_again_and_leave():
        before = open(new_config).read()
        typed("Reverza", os.path.join(s.work, "reverza_again.txt"))
        s.shot("reverza_again")
        if open(new_config).read() != before:
            raise StepFailed("a second run changed the configuration")
        s.type(state["term"], "exit")
        s.key(state["term"], "Return")
        if s.wait_exit() != 0:
            raise StepFailed("the terminal did not end cleanly")

    s.step("old installation's files", old_installation)
    s.step("terminal window", terminal)
    s.step("Reverza restores the files", run_reverza)
    s.step("restored files are in their new places", restored)
    s.step("a settings file already in place refuses the run", settings_already_there)
    s.step("a FIFO in place of the old settings is refused", fifo_refused)
    s.step("a second run changes nothing", run_again_and_leave, ends=True)
