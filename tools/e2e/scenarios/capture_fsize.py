"""VidarraCapture under a file-size limit, as on a shared lab machine: a take whose video grows
past the limit ends as on a full disk, with its box and the capture log's line naming the file
and the reason ("File too large", not low disk space);
the program lives on, the take is readable up to where it stopped, no temporary file is left, and
with the limit lifted it exits normally."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2e import StepFailed  # noqa: E402
import capture  # noqa: E402

# A second or so of the synthetic camera's video; far above the capture log's size, which is
# the only other file written while it holds.
LIMIT = 1 << 20


def run(s):
    s.env["ZENT_CAMERA"] = "synthetic"
    capture.write_config(s)
    data = os.path.join(s.home, "ZentorData")
    take = os.path.join(data, "001.AVI")

    def start():
        s.start(capture.PROGRAM)
        s.wait_window(capture.MAIN, timeout=30)
        s.settle(1.0)

    def take_past_the_limit():
        before = s.windows()
        s.file_size_limit(LIMIT)
        capture.dvr(s, "r")
        box = None
        end = time.monotonic() + s.limit(30)
        while box is None and time.monotonic() < end:
            s.alive("while recording past the limit")
            new = [w for w in s.windows() if w not in before and s.title(w)]
            box = new[-1] if new else None
            time.sleep(0.1)
        s.file_size_limit(None)
        if box is None:
            raise StepFailed(f"the take did not end at the limit; open: {s.titles()}")
        s.settle(0.5)
        s.shot("take_ended_at_the_limit")
        s.key(box, "Return")
        s.wait_gone(box)
        capture.expect_logged(s, "C159", f"Recording \"{take}\" stopped: it cannot be written: File too large (")

    def take_readable():
        if os.path.getsize(take) > LIMIT:
            raise StepFailed(f"the take holds {os.path.getsize(take)} bytes, past the limit")
        frames = s.ffprobe("-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                           "stream=nb_read_frames", "-of", "csv=p=0", take).strip()
        if not frames.isdigit() or int(frames) < 1:
            raise StepFailed(f"ffprobe cannot read the take: {frames}")
        left = [name for name in os.listdir(data) if ".partial." in name]
        if left:
            raise StepFailed(f"temporary files left: {left}")

    s.step("start with the synthetic camera", start)
    s.step("a take past a file-size limit ends with its box, the program alive", take_past_the_limit)
    s.step("the take is readable up to where it stopped", take_readable)
    s.step("File > Exit with the limit lifted", capture.exit_from_file_menu, s, ends=True)
