"""A coding day with VidarraMarkup, as a researcher has it: a new project made by the wizard
from the recording's data files; a marker defined with a comment; occurrences of it coded with
the Input pane's button, stepping frame by frame with the arrow keys from the Input pane around
it; a Scalar marker's levels typed into the Levels Editor; a sound chosen in the Audio pane;
the project saved. At the end the saved .vkj is read back: the occurrences at the frames
stepped to, the comment, the level and the sound.

Places are in the main window's default layout (1440 x 900 on the 1600 x 1000 screen, the
first start's size), in window coordinates, as in markup.py; what each click did is checked
from the saved project, so a layout that moves makes a clear failure.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2e import StepFailed, open_menu_item  # noqa: E402
import markup  # noqa: E402
from markup import focus_main, menu_dialog, new_window  # noqa: E402

COMMENT = "nose poking the floor"
# The Input pane: a spot below the mode rows, on no control (a click there gives the keyboard
# to the pane itself), and the button of the sixth marker (Sniffing, after the project's own
# five), in window coordinates.
INPUT_EMPTY_SPOT = (116, 385)
INPUT_SNIFFING = (292, 389)
# The Levels Editor, in its own coordinates: Add..., the first row's Level 1 cell, Done.
LEVELS_ADD = (62, 275)
LEVELS_FIRST_LEVEL1 = (388, 99)
LEVELS_DONE = (707, 577)
# The Audio pane once shown, docked right of the video: the Sound cell of the sixth marker row.
AUDIO_SNIFFING_SOUND = (1389, 224)


def details(s, path):
    """The saved project's markers: name -> (type, sound, level 1, start times, comment)."""
    out = {}
    for line in s.tool("projectcheck", "--details", path).splitlines():
        f = line.split("\t")
        times = [int(t) for t in f[5].split(",")] if f[5] else []
        out[f[0]] = {"type": int(f[1]), "sound": int(f[3]), "level1": int(f[4]), "times": times,
                     "comment": f[6] if len(f) > 6 else ""}
    return out


def new_project(s, video, neural, project):
    """Starts without a project, closes the welcome dialog with Done, then File > New Project:
    the data files and the project's path typed into the wizard, the verification passed."""
    markup.start_past_welcome(s)
    markup.new_project(s, video, neural, project)
    focus_main(s)
    s.shot("day_project_made")


def define_marker(s):
    """Edit > Define New Marker: a Time marker named Sniffing with a comment, OK. Undo, the
    menu's first item, is disabled in the new project: Define New Marker is the first reached."""
    w = focus_main(s)
    before = s.windows()
    open_menu_item(s, w, "e", 0, None)
    d = new_window(s, before, "Define New Marker")
    s.key(d, "ctrl+a")
    s.type(d, "Sniffing")
    s.key(d, "Tab")
    s.type(d, COMMENT)
    s.shot("day_new_marker")
    # Back to the name (Return in the comment box starts a new line); Return there is OK.
    s.key(d, "shift+Tab")
    s.key(d, "Return")
    s.wait_gone(d)
    s.activate(w)


def code_from_input_pane(s):
    """Input pane: Button mode Insert; a click on an empty spot of the pane (the pane itself
    has the keyboard), three Rights, Sniffing's button; the empty spot again, Right, Right,
    Left, Right, Right, the button. Each arrow steps one frame: the occurrences sit three and
    six frames after the first."""
    w = focus_main(s)
    s.click(w, *markup.INPUT_BUTTON_INSERT)
    for keys in (("Right", "Right", "Right"), ("Right", "Right", "Left", "Right", "Right")):
        s.click(w, *INPUT_EMPTY_SPOT)
        s.key(w, *keys)
        s.click(w, *INPUT_SNIFFING)
        s.alive("after the marker's button")
    s.shot("day_coded")
    s.click(w, *markup.INPUT_BUTTON_FIND)


def type_a_level(s):
    """Tools > Levels Editor (Undo and the tools that need an interval marker are disabled:
    it is the fourth item reached) on the project's Scalar marker: Add... defines a Level
    Interval marker, then a single click on its Level 1 cell, 5 and Return; Done."""
    focus_main(s)
    d = menu_dialog(s, "t", 3, "Levels Editor")
    s.settle(0.5)
    before = s.windows()
    s.click(d, *LEVELS_ADD)
    m = new_window(s, before, "Define New Marker")
    s.key(m, "Return")
    s.wait_gone(m)
    s.settle(0.3)
    s.click(d, *LEVELS_FIRST_LEVEL1)
    s.key(d, "5", "Return")
    s.settle(0.3)
    s.shot("day_level_typed")
    s.click(d, *LEVELS_DONE)
    s.wait_gone(d)


def choose_a_sound(s):
    """View > Audio Output View (the sounds themselves are not installed here: the note says
    so, and Return closes it); a click on Sniffing's Sound cell opens its list; Down, Return
    takes the next sound."""
    w = focus_main(s)
    markup.show_audio_pane(s)
    s.settle(0.8)
    s.shot("day_audio_pane")
    before = s.windows()
    s.click(w, *AUDIO_SNIFFING_SOUND)
    s.settle(0.3)
    popup = s.wait_new_window(before, timeout=3)
    s.shot("day_sound_list")
    if popup is None:
        raise StepFailed("a click on the Sound cell opened no list")
    s.key(w, "Down", "Return")  # the list holds the keyboard while it is open
    s.settle(0.3)
    s.shot("day_sound_chosen")


def run(s):
    folder = os.path.join(s.work, "sample")
    s.tool("make-sample", folder)
    project = os.path.join(s.work, "day.vkj")
    saved = os.path.join(s.work, "day-saved.vkj")
    s.step("a new project from the recording's data files", new_project, s,
           os.path.join(folder, "sample.avi"), os.path.join(folder, "sample.zqx"), project)
    s.step("define the marker Sniffing with a comment", define_marker, s)
    s.step("code Sniffing from the Input pane, stepping with the arrows", code_from_input_pane, s)
    s.step("type a level into the Levels Editor", type_a_level, s)
    # Last: the Audio pane shown moves the panes the clicks above aim at.
    s.step("choose a sound in the Audio pane", choose_a_sound, s)
    s.step("save the project", markup.save_as, s, ("f", 3), saved)
    s.step("close", markup.exit_program, s, ends=True)

    def saved_holds_the_day():
        got = details(s, saved)
        frames = got.get("Frame Marker", {}).get("times", [])
        sniffing = got.get("Sniffing")
        if not frames or sniffing is None:
            raise StepFailed(f"the saved project holds {sorted(got)}")
        # The frame each occurrence sits on (the nearest frame time).
        on = [min(range(len(frames)), key=lambda i, t=t: abs(frames[i] - t)) for t in sniffing["times"]]
        if len(on) != 2 or on[1] - on[0] != 3 or on[0] != 3:
            raise StepFailed(f"Sniffing's occurrences sit on frames {on} ({sniffing['times']}), "
                             "expected 3 and 6: an arrow stepped more than one frame")
        if sniffing["comment"] != COMMENT:
            raise StepFailed(f"Sniffing's comment is {sniffing['comment']!r}")
        levels = [m for name, m in got.items() if m["type"] == 6]
        if len(levels) != 1 or levels[0]["level1"] != 5:
            raise StepFailed(f"the Level Interval markers hold level 1 {[m['level1'] for m in levels]}")
        others = {name: m["sound"] for name, m in got.items() if name != "Sniffing"}
        if sniffing["sound"] == next(iter(others.values())) or len(set(others.values())) != 1:
            raise StepFailed(f"Sniffing's sound is {sniffing['sound']}, the others' {others}")

    s.step("the saved project holds the occurrences, comment, level and sound", saved_holds_the_day)
