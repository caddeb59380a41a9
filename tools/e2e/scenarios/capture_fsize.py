"""VidarraCapture under a file-size limit, as on a shared lab machine: a take whose video grows
past the limit ends as on a full disk, with its box and the capture log's line naming the file
and the reason ("File too large", not low disk space);
the program lives on, the take is a whole AVI file up to its last whole frame (ffmpeg decodes it
without an error), no temporary file is left, and with the limit lifted it exits normally."""
import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2e import StepFailed, slowness  # noqa: E402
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
        # Every frame the file lists decodes: no index entry points past what it holds. ffmpeg tells
        # a frame it cannot decode on its error output and still ends with 0, so that is read too.
        limit = 120 * slowness()
        p = subprocess.run(["ffmpeg", "-nostdin", "-threads", "1", "-v", "error", "-i", take, "-f", "null", "-"],
                           capture_output=True, text=True, timeout=limit, env=s.tool_env)
        if p.returncode != 0 or p.stdout.strip() or p.stderr.strip():
            raise StepFailed(f"ffmpeg reads the take with errors: {(p.stderr or p.stdout).strip()[:500]}")
        whole_file(int(frames))
        left = [name for name in os.listdir(data) if ".partial." in name]
        if left:
            raise StepFailed(f"temporary files left: {left}")

    def whole_file(frames):
        # The sizes a reader trusts: RIFF = file - 8, the header's totals and the index agree
        # with the frames ffprobe counted, and the index ends the file.
        with open(take, "rb") as f:
            raw = f.read()
        size = len(raw)
        riff, = struct.unpack_from("<I", raw, 4)
        total, = struct.unpack_from("<I", raw, 48)
        movi = raw.find(b"LIST", 12)
        while movi >= 0 and raw[movi + 8:movi + 12] != b"movi":
            movi = raw.find(b"LIST", movi + 4)
        if movi < 0:
            raise StepFailed("the take has no movi list")
        movi_size, = struct.unpack_from("<I", raw, movi + 4)
        idx1 = movi + 8 + movi_size
        problems = []
        if raw[:4] != b"RIFF" or riff != size - 8:
            problems.append(f"RIFF size {riff}, file {size} bytes")
        if raw[idx1:idx1 + 4] != b"idx1":
            problems.append(f"no idx1 right after movi (at {idx1})")
        else:
            idx_size, = struct.unpack_from("<I", raw, idx1 + 4)
            if idx1 + 8 + idx_size != size or idx_size != 16 * frames:
                problems.append(f"idx1 of {idx_size} bytes at {idx1}, file {size} bytes, {frames} frames")
        if total != frames:
            problems.append(f"header says {total} frames, ffprobe counts {frames}")
        if problems:
            raise StepFailed("the take is not a whole AVI file: " + "; ".join(problems))

    s.step("start with the synthetic camera", start)
    s.step("a take past a file-size limit ends with its box, the program alive", take_past_the_limit)
    s.step("the take is a whole file up to where it stopped", take_readable)
    s.step("File > Exit with the limit lifted", capture.exit_from_file_menu, s, ends=True)
