"""VidarraMarkup over its own files when they are no regular files: the GUI settings file and
saved layout 2 are FIFOs nobody writes to. The program must start at once (it used to hang
before its window), say once that its settings cannot be read or kept, refuse Apply Layout 2, end
normally, and leave the FIFOs as they were."""
import os
import stat
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2e import StepFailed, open_menu_item  # noqa: E402
import markup  # noqa: E402


def expect_fifo(path):
    if not stat.S_ISFIFO(os.lstat(path).st_mode):
        raise StepFailed(f"{path} is no longer a FIFO")


def run(s):
    config = os.path.join(s.home, "Config_" + markup.PROGRAM)
    os.makedirs(config, exist_ok=True)
    settings = os.path.join(config, markup.PROGRAM + "_gui.xml")
    layout2 = os.path.join(config, markup.PROGRAM + "_gui2.xml")
    os.mkfifo(settings)
    os.mkfifo(layout2)

    def start_with_notice():
        s.start(markup.PROGRAM)
        # The notice comes before anything else; a small box among the program's windows.
        box = s.wait_new_window([], timeout=30)
        if box is None:
            raise StepFailed("no window appeared: the start is blocked")
        _, _, width, height = s.geometry(box)
        if width > 900 or height > 400:
            raise StepFailed(f"expected the notice box first, got '{s.title(box)}' of {width} x {height}")
        s.shot("settings_notice")
        s.key(box, "Return")
        s.wait_gone(box)

    def welcome_done():
        d = s.wait_window("Welcome To Vidarra Markup", timeout=30)
        _, _, width, height = s.geometry(d)
        s.click(d, width - 45, height - 22)
        s.wait_gone(d)
        s.wait_window(markup.MAIN)
        s.shot("started_default_layout")

    def apply_layout_2():
        w = markup.focus_main(s)
        before = s.windows()
        # Window > Layout > Apply Layout 2: the Window menu's last but one item, its third entry.
        open_menu_item(s, w, "w", -1, 2)
        d = markup.wait_dialog(s, before)
        if d is None:
            raise StepFailed(f"Apply Layout 2 said nothing; open: {s.titles()}")
        s.shot("apply_layout_2_refused")
        s.key(d, "Return")
        s.wait_gone(d)
        s.activate(w)

    s.step("start over a FIFO as the GUI settings file: one notice", start_with_notice)
    s.step("the welcome dialog, then the main window with the default layout", welcome_done)
    s.step("Apply Layout 2 over a FIFO: refused with a message", apply_layout_2)
    s.step("File > Exit ends at once, without a second notice", markup.exit_program, s, ends=True)
    s.step("the FIFOs are still FIFOs", lambda: (expect_fifo(settings), expect_fifo(layout2)))
