"""VidarraMarkup on a project whose data folder moved: the neural file and the video are picked
through the questions' file dialogs (the second dialog opens beside the first pick), the project
is then modified, Exit asks to save it, and the saved project opens again without a question.
"""
import os
import sys

from e2e import StepFailed

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The other markup scenario's helpers.
from markup import BOX_WIDEST, MAIN, PROGRAM, choose_exit, focus_main, start, wait_message_box  # noqa: E402


def small_boxes(s):
    boxes = []
    for w in s.windows():
        if s.title(w) and s.geometry(w)[2] < BOX_WIDEST:
            boxes.append(s.title(w))
    return boxes


def pick_in_open_dialog(s, path, shot):
    d = s.wait_window("Open", timeout=15)
    s.settle(0.5)
    s.shot(shot)
    s.key(d, "ctrl+a")
    s.type(d, path)
    s.key(d, "Return")
    s.wait_gone(d)


def run(s):
    folder = os.path.join(s.work, "sample")
    moved = os.path.join(s.work, "moved")
    sample = os.path.join(folder, "sample.vkj")
    saved = os.path.join(s.work, "relinked.vkj")
    s.tool("make-sample", folder)
    os.makedirs(moved)
    for name in ("sample.zqx", "sample.avi"):
        os.rename(os.path.join(folder, name), os.path.join(moved, name))

    def open_and_pick():
        s.start(PROGRAM, sample)
        s.settle(0.5)
        box = wait_message_box(s)
        s.shot("question_neural")
        s.key(box, "Return")  # Yes: select a different file
        pick_in_open_dialog(s, os.path.join(moved, "sample.zqx"), "dialog_neural")
        box = wait_message_box(s)
        s.shot("question_video")
        s.key(box, "Return")
        pick_in_open_dialog(s, os.path.join(moved, "sample.avi"), "dialog_video_beside_the_pick")
        s.wait_window(MAIN, timeout=30)
        s.settle(1.5)
        left = small_boxes(s)
        if left:
            raise StepFailed(f"after both picks these boxes are open: {left}")
        s.shot("relinked_project_open")

    s.step("open the moved project, picking both files through the questions", open_and_pick)

    def exit_saves():
        focus_main(s)
        choose_exit(s)
        box = wait_message_box(s, timeout=15)
        s.shot("question_save_changes")
        s.key(box, "Return")  # Yes
        d = s.wait_window("Save As", timeout=15)
        s.settle(0.3)
        s.key(d, "ctrl+a")
        s.type(d, saved)
        s.key(d, "Return")
        code = s.wait_exit(timeout=30)
        if code != 0:
            raise StepFailed(f"exit status {code}")
        if not os.path.isfile(saved):
            raise StepFailed(f"{saved} was not written")
        with open(saved, "rb") as f:
            data = f.read()
        for name in ("sample.zqx", "sample.avi"):
            if os.path.join(moved, name).encode() not in data:
                raise StepFailed(f"the saved project does not name {os.path.join(moved, name)}")

    s.step("Exit asks to save the re-linked project, which names the moved files", exit_saves, ends=True)

    def reopen_without_questions():
        start(s, saved)
        s.settle(1.5)
        boxes = small_boxes(s)
        if boxes:
            s.shot("reopened_with_a_question")
            raise StepFailed(f"reopening the saved project asked again: {boxes}")
        s.shot("reopened_without_questions")
        focus_main(s)
        choose_exit(s)
        code = s.wait_exit(timeout=15)
        if code != 0:
            raise StepFailed(f"exit status {code} (a question at Exit means the project was modified)")

    s.step("the saved project opens without a question and closes without one", reopen_without_questions,
           ends=True)
