"""A take that survives a crash: VidarraCapture records with the synthetic camera and is killed
(SIGKILL) in the middle of the take; the AVI it leaves is read by ffprobe and opened in
VidarraMarkup as the video of a project, which opens with a note naming the file and the frames
that could be read (the box is looked at in its screenshot), and with the project's markers in the
Markers pane; a new project on the take gets a Frame marker of the frames ffprobe reads."""
import os
import re
import shutil
import signal
import time

from e2e import StepFailed
from scenarios import capture, markup


def probed_frames(s, path):
    """The frames ffprobe reads in the file's video stream."""
    text = s.ffprobe("-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                     "stream=nb_read_frames", "-of", "csv=p=0", path).strip()
    if not text.isdigit():
        raise StepFailed(f"ffprobe cannot read {path}: {text}")
    return int(text)


def run(s):
    s.env["ZENT_CAMERA"] = "synthetic"
    capture.write_config(s)
    take = os.path.join(s.home, "ZentorData", "001.AVI")
    folder = os.path.join(s.work, "sample")
    project = os.path.join(folder, "sample.vkj")
    video = os.path.join(folder, "sample.avi")
    state = {}

    def record_and_kill():
        s.start(capture.PROGRAM)
        s.wait_window(capture.MAIN, timeout=30)
        s.settle(1.0)
        capture.dvr(s, "r")
        time.sleep(5.0)
        s.shot("recording")
        if not os.path.isfile(take):
            raise StepFailed("no take is being recorded")
        s.app.send_signal(signal.SIGKILL)
        code = s.wait_exit()
        if code != -signal.SIGKILL:
            raise StepFailed(f"the program ended with {code}, not by the kill")
        state["size"] = os.path.getsize(take)

    s.step("record a take and kill the program mid-take", record_and_kill, ends=True)

    def independent_reader():
        frames = probed_frames(s, take)
        # Five seconds at the camera's rate; the last second may be lost.
        if frames < 50:
            raise StepFailed(f"ffprobe reads only {frames} frames of the killed take")
        state["probed"] = frames

    s.step("ffprobe reads the frames of the killed take", independent_reader)

    def open_in_markup():
        s.tool("make-sample", folder)
        shutil.copyfile(take, video)
        s.start(markup.PROGRAM, project)
        box = markup.wait_message_box(s)
        s.settle(0.5)
        # Its text (file and frames) is checked on the document's road by the model tests: a box
        # of this platform cannot be copied from. Here: the note comes, alone, before the window.
        s.shot("cut_take_note")
        if s.title(box) != "Vidarra Markup":
            raise StepFailed(f"a window '{s.title(box)}' came up instead of the note")
        others = [s.title(w) for w in s.windows() if w != box and s.title(w)]
        if others:
            raise StepFailed(f"beside the note: {others}")
        s.key(box, "Return")
        s.wait_gone(box)
        w = s.wait_window(markup.MAIN, timeout=30)
        s.settle(1.0)
        extra = [t for t in s.titles() if not re.fullmatch(markup.MAIN, t)]
        if extra:
            s.shot("cut_take_problem")
            raise StepFailed(f"more came up after the note: {extra}")
        markup.click_video(s, w)
        s.shot("cut_take_open")

    s.step("the project opens with a note naming the cut take and its frames", open_in_markup)
    s.step("the Markers pane lists the project's markers", markup.expect_markers_pane, s, project,
           "opening the cut take")

    def play_to_the_end():
        s.key(markup.focus_main(s), "End", "Left", "Left")
        s.settle(0.5)
        s.shot("cut_take_end")

    s.step("step to the video's end", play_to_the_end)
    s.step("exit", markup.exit_program, s, ends=True)

    def new_project_on_the_take():
        markup.start_past_welcome(s, may_skip=True)
        d = markup.menu_dialog(s, "f", 0, "New Project Wizard")
        s.key(d, "ctrl+a")
        s.type(d, take)
        s.key(d, "Tab", "ctrl+a", "Delete", "Tab", "ctrl+a")
        s.type(d, os.path.join(s.work, "take.vkj"))
        s.key(d, "Return")
        s.wait_gone(d)
        # The road loads the video twice (for the verification page, then for good): one note.
        box = markup.wait_message_box(s)
        s.shot("new_project_note")
        s.key(box, "Return")
        s.wait_gone(box)
        markup.pass_verify_page(s)
        s.settle(1.0)
        bad = [t for t in s.titles() if not re.fullmatch(markup.MAIN, t)]
        if bad:
            s.shot("new_project_problem")
            raise StepFailed(f"unexpected windows after the new project: {bad}")
        rows = markup.copy_from_markers_pane(s, markup.MARKERS_CORNER)
        s.shot("new_project_on_the_take")
        counts = {r[0]: r[2] for r in rows if len(r) > 2}
        if "Frame Marker" not in counts or not counts["Frame Marker"].isdigit():
            raise StepFailed(f"no Frame marker made from the take: {rows}")
        frames = int(counts["Frame Marker"])
        # Up to about a second before the kill: what ffprobe reads, less at most the last frame.
        if not state["probed"] - 1 <= frames <= state["probed"]:
            raise StepFailed(f"the Frame marker has {frames} frames; ffprobe reads {state['probed']}")

    s.step("a new project on the take: one note, a Frame marker of its frames", new_project_on_the_take)
    s.step("exit after the new project", markup.exit_program, s, ends=True)
