"""VidarraMarkup as a person uses it: the sample project opened, played, stepped, marked by
key; every dialog the menus offer opened and closed; keys and clicks in every pane; saved,
closed and opened again; the welcome dialog with and without "Do not show".

Menu items are reached as a person does with the keyboard: Alt and the menu's letter, Down to
the item (or Up, round from the top, for items near the bottom; disabled items and separators
are passed over), Return. The counts below are for the sample project just opened; each
dialog's title is checked, so a menu that changes shows here as a clear failure.
"""
import os
import re
import shutil
import subprocess
import time

from e2e import StepFailed, _run, open_menu_item

MAIN = r"Vidarra Markup.*"
PROGRAM = "VidarraMarkup"
WELCOME = "Welcome To Vidarra Markup"
# The program's message boxes are small; its main window and file dialogs are not boxes.
BOX_WIDEST = 900
BOX_HIGHEST = 500

# (what, menu letter, Downs (negative: Ups), [submenu Downs], title of the window it opens, how
# OK is given)
# OK: None when OK would change the project or start outside work; "return" presses the default
# button; "open-sample" types the sample project's path into the file dialog.
DIALOGS = [
    ("New Project wizard", "f", 0, None, "New Project Wizard", None),
    ("Open Project", "f", 1, None, "Open", "open-sample"),
    ("Save Project", "f", 2, None, "Save As", None),
    ("Save Project As", "f", 3, None, "Save As", None),
    ("Save Project As Next Number", "f", 4, None, "Save As", None),
    ("Import Markers", "f", 5, None, "Import Markers", None),
    ("Export Markers", "f", 6, None, "Export Marker Data", None),
    ("Export to .NEX", "f", 7, None, "Export To .NEX", None),
    ("Export to .ZQX", "f", 8, None, "Export To .ZQX", None),
    ("Print", "f", 9, None, "Print", None),
    ("Print Preview", "f", 10, None, "Print Preview", None),
    ("Print Setup", "f", 11, None, "Page Setup", "return"),
    ("Customize", "w", -2, None, "Customize", "return"),
    ("Load Layout From File", "w", -1, 3, "Load Layout.*|Open", None),
    ("Save Layout to File", "w", -1, 6, "Save Layout.*|Save As", None),
    ("Help", "h", 0, None, "Vidarra Markup", "return"),
    ("Quick Reference", "h", 1, None, "Quick Reference", "return"),
    ("About", "h", -1, None, "About Vidarra Markup", "return"),
    ("Options", "t", -1, None, "Options", "return"),
]


# Places in the main window's default layout (1440 x 900 on the 1600 x 1000 screen, the first
# start's size), in window coordinates: the Input pane's Button row and its first marker button.
INPUT_BUTTON_FIND = (93, 319)
INPUT_BUTTON_INSERT = (162, 319)
INPUT_FIRST_MARKER = (292, 298)
# The Animate toolbar's speed list and its 1X button; with the list open at 1X (it reaches the
# top of the screen), its 1/2 X entry.
SPEED_LIST = (277, 71)
SPEED_LIST_HALF = (277, 115)
RESET_SPEED = (198, 71)
# A spot of the status bar at the window's bottom, on no pane.
STATUS_BAR_X = 700
STATUS_BAR_FROM_BOTTOM = 8
# The Show box of the sample's continuous channel (AD01, the Channels pane's fifth row).
CHANNELS_CONTINUOUS_SHOW = (230, 540)

# Places in the Define New Marker dialog, as fractions of its size: the type radios down its
# left side and the Generate Occurrences... button at its bottom.
GENERATE_TYPE_RADIO = {
    "time": lambda w, h: (30, int(h * 0.093)),
    "interval": lambda w, h: (30, int(h * 0.19)),
}
GENERATE_BUTTON = lambda w, h: (int(w * 0.645), h - 22)

# The Markers pane of the default layout, in window coordinates: the corner button left of its
# column headers (a click selects every cell), the first row's header (a click selects the row)
# and the first row's Name cell.
MARKERS_CORNER = (10, 117)
MARKERS_FIRST_ROW = (10, 138)
MARKERS_FIRST_NAME = (70, 138)
# The welcome dialog's "Open the Selected Recent Vidarra Project" button, below the recent list
# and above the Done row.
WELCOME_OPEN_RECENT = lambda w, h: (w // 2, h - 63)


def grab(s):
    """The whole screen as rows of RGB bytes (width x 3 bytes each)."""
    data = s.grab(0, 0, *s.size)
    stride = s.size[0] * 3
    return [data[y * stride:(y + 1) * stride] for y in range(s.size[1])]


def changed_pixels(a, b, left, top, right, bottom):
    """How many pixels of the screen rectangle [left, right) x [top, bottom) differ."""
    n = 0
    for y in range(max(top, 0), min(bottom, len(a))):
        ra, rb = a[y][left * 3:right * 3], b[y][left * 3:right * 3]
        if ra != rb:
            n += sum(1 for i in range(0, len(ra), 3) if ra[i:i + 3] != rb[i:i + 3])
    return n


def ink(rows, left, top, right, bottom):
    """How many pixels of the screen rectangle differ from its most common colour (the
    background)."""
    counts = {}
    for y in range(max(top, 0), min(bottom, len(rows))):
        r = rows[y][left * 3:right * 3]
        for i in range(0, len(r), 3):
            counts[r[i:i + 3]] = counts.get(r[i:i + 3], 0) + 1
    return sum(counts.values()) - max(counts.values(), default=0)


def show_continuous_channels(s):
    """Channels pane: Show ticked with a click for every continuous channel of the sample (AD01,
    its fifth and last row), so the Activity pane draws its trace; then the Activity pane
    scrolled page by page through the recording and zoomed in and out. Drawing the trace reads
    the samples from the file: the program stays alive through every repaint. The click must
    tick a box and bring a trace into the Activity pane, whatever moved in the layout."""
    w = focus_main(s)
    wx, wy, width, height = s.geometry(w)
    before = grab(s)
    s.click(w, *CHANNELS_CONTINUOUS_SHOW)
    s.settle(0.8)
    s.alive("after ticking Show for the continuous channel")
    after = grab(s)
    s.shot("continuous_channel_shown")
    bx, by = wx + CHANNELS_CONTINUOUS_SHOW[0], wy + CHANNELS_CONTINUOUS_SHOW[1]
    box = changed_pixels(before, after, bx - 8, by - 8, bx + 9, by + 9)
    # The Activity pane spans the window's bottom, above its zoom and scroll row, with the
    # names of the shown channels down its left side: a channel shown adds its name there (one
    # hidden by a click elsewhere takes a name away).
    names = (wx + 2, wy + height - 250, wx + 95, wy + height - 45)
    added = ink(after, *names) - ink(before, *names)
    if box < 4 or added < 60:
        raise StepFailed(f"the click at {CHANNELS_CONTINUOUS_SHOW} showed no channel ({box} pixels changed "
                         f"at the box; the Activity pane's names changed by {added} pixels)")
    # The activity pane's bottom row: Zoom Out, Zoom In, then the scroll bar, right of its thumb.
    bar_y = height - 33
    for i in range(5):
        s.click(w, int(width * 0.8), bar_y)
        s.settle(0.3)
        s.alive(f"after scrolling the activity pane a page ({i + 1})")
    s.shot("continuous_channel_scrolled")
    for x, name in ((205, "zoom in"), (205, "zoom in"), (126, "zoom out"), (126, "zoom out"), (126, "zoom out")):
        s.click(w, x, bar_y)
        s.settle(0.3)
        s.alive(f"after {name} with the continuous channel shown")
    s.click(w, int(width * 0.3), bar_y)
    s.settle(0.3)
    s.shot("continuous_channel_zoomed")
    # The keys of the next steps go where they went before: the video pane takes the focus.
    click_video(s, w)


def focus_main(s):
    """The main window, made the focused one."""
    return s.activate(s.wait_window(MAIN))


def click_video(s, w):
    # The video pane sits right of the left panes in the default layout.
    _, _, width, height = s.geometry(w)
    s.click(w, int(width * 0.72), int(height * 0.35))


def start(s, *args):
    s.start(PROGRAM, *args)
    w = s.wait_window(MAIN, timeout=30)
    s.settle(0.5)
    return w


def close_welcome(s, d):
    """Done, at the welcome dialog's bottom right."""
    _, _, width, height = s.geometry(d)
    s.click(d, width - 45, height - 22)
    s.wait_gone(d)


def start_past_welcome(s, may_skip=False):
    """Starts without a project; the welcome dialog that greets the start is closed with Done
    (may_skip: a start without one is taken too). The main window."""
    s.start(PROGRAM)
    if may_skip:
        # The welcome dialog comes up only after the main window: it is given a moment.
        s.wait_window(MAIN, timeout=30)
        end = time.monotonic() + s.limit(5)
        while time.monotonic() < end:
            s.alive("while waiting for the welcome dialog")
            if s.windows(WELCOME):
                close_welcome(s, s.wait_window(WELCOME))
                break
            time.sleep(0.1)
    else:
        close_welcome(s, s.wait_window(WELCOME, timeout=30))
    w = s.wait_window(MAIN, timeout=30)
    s.settle(0.5)
    return w


def is_message_box(s, w):
    """A small titled window of the program that is no file dialog."""
    title = s.title(w)
    if not title or title in ("Open", "Save As"):
        return False
    _, _, width, height = s.geometry(w)
    return width < BOX_WIDEST and height < BOX_HIGHEST


def wait_message_box(s, timeout=30):
    """The program's next message box, beside or before its main window."""
    limit = s.limit(timeout)
    end = time.monotonic() + limit
    while time.monotonic() < end:
        s.alive("while waiting for a message")
        for w in s.windows():
            if is_message_box(s, w):
                return w
        time.sleep(0.1)
    raise StepFailed(f"no message came up within {limit:.0f} s; open: {s.titles()}")


def wait_dialog(s, before, timeout=15):
    """The new window with a title: the menu's own popup, untitled, may still be mapped while a
    slower dialog is being built."""
    end = time.monotonic() + s.limit(timeout)
    while time.monotonic() < end:
        d = s.wait_new_window(before, timeout=max(0.1, (end - time.monotonic()) / s.limit(1)))
        if d is None:
            return None
        if s.title(d):
            return d
        time.sleep(0.05)
    return None


def dialog(s, letter, downs, sub, title, ok, sample, close_with):
    w = focus_main(s)
    before = s.windows()
    open_menu_item(s, w, letter, downs, sub)
    d = wait_dialog(s, before)
    if d is None:
        raise StepFailed(f"no window opened; open: {s.titles()}")
    if not re.fullmatch(title, s.title(d)):
        s.key(d, "Escape")
        raise StepFailed(f"expected a window '{title}', got '{s.title(d)}'")
    s.shot("dialog_" + re.sub(r"\W+", "_", s.title(d)))
    if close_with == "esc":
        s.key(d, "Escape")
    elif ok == "return":
        s.key(d, "Return")
    elif ok == "open-sample":
        s.type(d, sample)
        s.key(d, "Return")
    s.wait_gone(d)
    # The first key after a dialog: it once went round between a pane and its view for ever.
    s.key(w, "x")
    s.settle(0.2)


def new_window(s, before, title):
    d = s.wait_new_window(before, timeout=15)
    if d is None:
        raise StepFailed(f"no window '{title}' opened; open: {s.titles()}")
    if not re.fullmatch(title, s.title(d)):
        raise StepFailed(f"expected a window '{title}', got '{s.title(d)}'")
    return d


def options_pages(s):
    """Tools > Options: every page shown in turn (Ctrl+Tab), the Sound Selection dialog from a
    double-click on the Audio page's first sound, then Cancel."""
    w = focus_main(s)
    before = s.windows()
    open_menu_item(s, w, "t", -1, None)
    sheet = new_window(s, before, "Options")
    s.settle(0.3)
    # The sheet reopens on the page last closed with OK: go round to General first.
    pages = ["General", "File_Import", "Latency_Correction", "Display", "Audio", "Colors", "Printing_Options"]
    for _ in range(len(pages)):
        s.shot("options_page")
        s.key(sheet, "ctrl+Tab")
    for name in pages:
        if name == "Audio":
            s.shot("options_" + name)
            # The first sound of the list, below the tab bar, the group title and the header.
            before = s.windows()
            s.click(sheet, 60, 98, repeat=2)
            d = new_window(s, before, "Sound Selection")
            s.settle(0.3)
            s.shot("dialog_Sound_Selection")
            s.key(d, "Escape")
            s.wait_gone(d)
        s.key(sheet, "ctrl+Tab")
        s.settle(0.2)
    s.key(sheet, "Escape")
    s.wait_gone(sheet)
    s.activate(w)


def about_dialogs(s):
    """Help > About, then its System Report (shown, then closed) and Manage File Extensions."""
    for button, title, extra in ((2, "System Report", True), (1, "Manage File Associations", False)):
        w = focus_main(s)
        before = s.windows()
        open_menu_item(s, w, "h", -1, None)
        about = new_window(s, before, "About Vidarra Markup")
        s.settle(0.3)
        # From OK, backwards: Manage File Extensions..., then System Report...
        s.key(about, *(["shift+Tab"] * button))
        before = s.windows()
        s.key(about, "space")
        d = new_window(s, before, title)
        s.settle(0.3)
        s.shot("dialog_" + title.replace(" ", "_"))
        if extra:
            # Display the report: it opens in a window of its own.
            before = s.windows()
            s.key(d, "Return")
            r = new_window(s, before, "System Report")
            s.settle(0.3)
            s.shot("system_report")
            s.key(r, "Escape")
            s.wait_gone(r)
            s.wait_gone(d)
        else:
            s.key(d, "Escape")
            s.wait_gone(d)
        s.key(about, "Escape")
        s.wait_gone(about)
    focus_main(s)


def run_menu(s):
    """The Run menu lists the default tools; one whose program is not installed says so."""
    w = focus_main(s)
    s.key(w, "alt+r")
    s.settle(0.3)
    s.shot("run_menu")
    before = s.windows()
    # ZentUtil, the first default tool, is not installed here.
    s.key(w, "Return")
    d = new_window(s, before, "Vidarra Markup")
    s.shot("run_tool_failed")
    s.key(d, "Return")
    s.wait_gone(d)


def customize_run_page(s):
    """Window > Customize, round to its Run Menu page, then Cancel."""
    w = focus_main(s)
    before = s.windows()
    open_menu_item(s, w, "w", -2, None)
    d = new_window(s, before, "Customize")
    s.settle(0.3)
    s.key(d, "ctrl+Tab", "ctrl+Tab", "ctrl+Tab")
    s.settle(0.2)
    s.shot("customize_run_menu")
    s.key(d, "Escape")
    s.wait_gone(d)


def show_audio_pane(s):
    """View > Audio Output View. The sounds themselves are not installed here: a note says so,
    and Return closes it."""
    w = focus_main(s)
    before = s.windows()
    open_menu_item(s, w, "v", 6, None)
    note = wait_dialog(s, before, timeout=5)
    if note is not None:
        s.key(note, "Return")
        s.wait_gone(note)


def audio_pane(s):
    """View > Audio Output View shows the audio pane; playing with it open keeps running."""
    show_audio_pane(s)
    s.settle(0.5)
    s.shot("audio_pane")
    w = focus_main(s)
    click_video(s, w)
    s.key(w, "space")
    s.settle(1.0)
    s.key(w, "space")


def save_as(s, letter_downs, path):
    w = focus_main(s)
    before = s.windows()
    if letter_downs is None:
        s.key(w, "ctrl+s")
    else:
        open_menu_item(s, w, *letter_downs, None)
    d = s.wait_new_window(before, timeout=15)
    if d is None or s.title(d) != "Save As":
        raise StepFailed(f"no Save As dialog; open: {s.titles()}")
    s.type(d, path)
    s.key(d, "Return")
    s.wait_gone(d)
    s.until(f"{path} to be written", lambda: os.path.isfile(path))
    s.key(w, "x")


def choose_exit(s):
    """File > Exit, the File menu's last item: Up from the first wraps round to it."""
    w = focus_main(s)
    s.key(w, "alt+f")
    s.settle(0.2)
    s.key(w, "Up", "Return")


def exit_program(s, answer=None):
    focus_main(s)
    before = s.windows()
    choose_exit(s)
    if answer is not None:
        q = s.wait_new_window(before, timeout=15)
        if q is None:
            raise StepFailed("no question before closing a changed project")
        s.key(q, answer)
    code = s.wait_exit()
    if code != 0:
        raise StepFailed(f"exit status {code}")


def exit_unsaved(s):
    """File > Exit; a question to save a new project, if one comes, answered No. Without a
    question the program is gone before the wait for one ends."""
    focus_main(s)
    before = s.windows()
    choose_exit(s)
    try:
        q = s.wait_new_window(before, timeout=3)
    except Exception:  # noqa: BLE001 - the session's own "program is gone"
        q = None
    if q is not None:
        s.key(q, "n")
    code = s.wait_exit()
    if code != 0:
        raise StepFailed(f"exit status {code}")


def markers(s, path):
    rows = [line.split("\t") for line in s.tool("projectcheck", path).splitlines()]
    return {name: int(count) for name, _, count in rows}


def clipboard(s):
    """The clipboard's text as another program on the display reads it."""
    if shutil.which("xclip") is None:
        raise StepFailed("xclip is missing (scripts/install-deps installs it)")
    return _run(["xclip", "-selection", "clipboard", "-o"], env=s.tool_env, check=False)


def copy_from_markers_pane(s, place):
    """Clicks a cell of the Markers pane (the pane takes the keyboard), then the given place of
    it, then Ctrl+C: the copied rows, each a list of its cells."""
    # xclip stays behind to serve the selection: its output is not waited for.
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input="", env=s.tool_env, text=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=s.limit(10), check=False)
    w = focus_main(s)
    s.click(w, *MARKERS_FIRST_NAME)
    s.click(w, *place)
    s.key(w, "ctrl+c")
    s.settle(0.3)
    return [line.split("\t") for line in clipboard(s).splitlines() if line]


def expect_markers_pane(s, project, what):
    """The Markers pane lists every marker of the project with its occurrence count, as copied
    from it with the corner button and Ctrl+C."""
    want = markers(s, project)
    rows = copy_from_markers_pane(s, MARKERS_CORNER)
    got = {r[0]: int(r[2]) for r in rows if len(r) > 2 and r[2].isdigit()}
    if got != want:
        s.shot("markers_pane_" + re.sub(r"\W+", "_", what))
        raise StepFailed(f"after {what} the Markers pane lists {got}; the project holds {want}")
    s.shot("markers_pane_" + re.sub(r"\W+", "_", what))


def menu_dialog(s, letter, downs, title):
    """A menu item of the main window that opens a dialog with that title: the dialog."""
    w = focus_main(s)
    before = s.windows()
    open_menu_item(s, w, letter, downs, None)
    d = wait_dialog(s, before)
    if d is None or s.title(d) != title:
        raise StepFailed(f"no '{title}' dialog; open: {s.titles()}")
    return d


def open_through_file_menu(s, project):
    """File > Open: the Open dialog, the project's path typed, Return; the Markers pane fills."""
    d = menu_dialog(s, "f", 1, "Open")
    s.type(d, project)
    s.key(d, "Return")
    s.wait_gone(d)
    s.settle(1.0)
    expect_markers_pane(s, project, "File Open")


def copy_marker_row(s, project):
    """A click on the first row's header and Ctrl+C copy that marker's row; in keystroke insert
    mode Ctrl+C enters no occurrence of the marker keyed C (the saved counts are checked at the
    end)."""
    first = s.tool("projectcheck", project).splitlines()[0].split("\t")
    rows = copy_from_markers_pane(s, MARKERS_FIRST_ROW)
    if len(rows) != 1 or rows[0][0] != first[0]:
        s.shot("copied_row")
        raise StepFailed(f"Ctrl+C on the first row copied {rows}; its marker is {first[0]}")


def welcome_open_recent(s, project):
    """Starts without a project: the welcome dialog's recent list starts on the last project;
    its Open button opens it, and the Markers pane fills."""
    s.start(PROGRAM)
    d = s.wait_window(WELCOME, timeout=30)
    s.settle(0.3)
    s.shot("welcome_recent")
    _, _, width, height = s.geometry(d)
    s.click(d, *WELCOME_OPEN_RECENT(width, height))
    s.wait_gone(d, timeout=30)
    s.wait_window(MAIN)
    s.settle(1.0)
    expect_markers_pane(s, project, "the welcome dialog's recent list")
    exit_program(s)


def registry_value(s, name):
    """A named value of the program's key store, as text (None when not there)."""
    for folder, _, files in os.walk(os.path.join(s.home, "registry")):
        for f in files:
            with open(os.path.join(folder, f), encoding="utf-8", errors="replace") as fh:
                # One value a line: type, name and data, separated by tabs.
                for line in fh:
                    fields = line.rstrip("\n").split("\t")
                    if len(fields) == 3 and fields[1] == name:
                        return fields[2]
    return None


def press_export(s, d, w, note_shot=None):
    """Return presses Export! of the export dialog d; with note_shot the closing note is awaited,
    shown and closed with Return; then the dialog is gone and the main window w has the focus."""
    with_dialog = s.windows()
    s.key(d, "Return")
    if note_shot:
        note = wait_dialog(s, with_dialog)
        if note is None:
            raise StepFailed(f"no closing note after the export; open: {s.titles()}")
        s.shot(note_shot)
        s.key(note, "Return")
    s.wait_gone(d, timeout=30)
    s.activate(w)


def export(s, downs, title, path, then=None):
    """File > an export: its dialog opens with the proposed file name ready for typing; the
    chosen path is typed over it and Return presses Export!; then the closing note (if any)."""
    w = focus_main(s)
    d = menu_dialog(s, "f", downs, title)
    s.shot("export_" + re.sub(r"\W+", "_", title))
    s.key(d, "ctrl+a")
    s.type(d, path)
    press_export(s, d, w, "export_note" if then else None)
    # The export runs after its dialog has closed, under the status bar's progress.

    def written():
        s.alive("while exporting")
        return os.path.isfile(path)

    s.until(f"the export to write {path}", written, timeout=30, poll=0.1)


def export_appends_after_type_round(s, path):
    """The marker export again onto the earlier text export, its file type taken to Matlab and
    back to Text with the arrow keys: "Append if existing" comes back with Text, so the export
    adds the lines at the end without asking to overwrite."""
    with open(path, encoding="utf-8") as f:
        before = f.read()
    w = focus_main(s)
    d = menu_dialog(s, "f", 6, "Export Marker Data")
    s.key(d, "ctrl+a")
    s.type(d, path)
    s.key(d, "Tab", "Tab")  # past Browse... to the checked file type
    s.key(d, "Down")
    s.shot("export_markers_matlab_chosen")
    s.key(d, "Up")
    s.settle(0.2)
    s.shot("export_markers_text_again")
    press_export(s, d, w, "export_markers_appended_note")
    with open(path, encoding="utf-8") as f:
        after = f.read()
    if after != before + before:
        raise StepFailed(f"the export did not append its lines: {len(before)} bytes before, {len(after)} after")


def typed_wizard(s, video, neural, project, shot=None):
    """File > New Project, the three paths typed over the proposals (the video box has the
    focus; Tab reaches the next): the wizard, not yet left."""
    d = menu_dialog(s, "f", 0, "New Project Wizard")
    for i, path in enumerate((video, neural, project)):
        if i:
            s.key(d, "Tab")
        s.key(d, "ctrl+a")
        s.type(d, path)
    if shot:
        s.shot(shot)
    return d


def pass_verify_page(s, timeout=15):
    """The verification page, when it comes, passed with Return."""
    v = s.wait_window("Verify Project Files", timeout=timeout)
    s.key(v, "Return")
    s.wait_gone(v, timeout=30)


def new_project(s, video, neural, project, shot=None, settle=1.0):
    """File > New Project on the paths typed into the wizard; Return goes on, and the
    verification page is passed."""
    d = typed_wizard(s, video, neural, project, shot)
    s.key(d, "Return")
    s.wait_gone(d)
    pass_verify_page(s)
    s.settle(settle)


def new_project_on(s, video, neural, project):
    """Started without a project, a new project on the data files; closed again."""
    start(s)
    new_project(s, video, neural, project, "wizard_" + os.path.basename(neural).replace(".", "_"))
    bad = [t for t in s.titles() if not re.fullmatch(MAIN, t)]
    if bad:
        s.shot("new_project_problem")
        raise StepFailed(f"unexpected windows after the new project: {bad}")
    s.shot("project_on_" + os.path.basename(neural).replace(".", "_"))
    exit_unsaved(s)


def welcome(s, tick):
    """Starts without a project: the welcome dialog shows; Done closes it (the box ticked when
    asked); then File > Exit."""
    s.start(PROGRAM)
    d = s.wait_window(WELCOME, timeout=30)
    s.shot("welcome")
    if tick:
        # The box sits at the dialog's bottom left.
        _, _, width, height = s.geometry(d)
        s.click(d, 24, height - 22)
    close_welcome(s, d)
    s.wait_window(MAIN)
    exit_program(s)


def no_welcome(s):
    s.start(PROGRAM)
    s.wait_window(MAIN, timeout=30)
    s.settle(1.0)
    titles = s.titles()
    if any(t.startswith("Welcome") for t in titles):
        raise StepFailed(f"the welcome dialog came back after 'Do not show': {titles}")
    exit_program(s)


def run(s):
    folder = os.path.join(s.work, "sample")
    sample = os.path.join(folder, "sample.vkj")
    saved = os.path.join(s.work, "saved.vkj")
    saved_as = os.path.join(s.work, "saved-as.vkj")
    s.tool("make-sample", folder)
    before = markers(s, sample)
    state = {}

    def open_sample():
        state["w"] = start(s, sample)
        click_video(s, state["w"])
        s.shot("sample_open")

    s.step("open the sample project", open_sample)
    s.step("play and pause", lambda: (s.key(state["w"], "space"), s.settle(0.8), s.key(state["w"], "space")))
    s.step("step forward and back", lambda: s.key(state["w"], "Right", "Right", "Right", "Left"))
    s.step("show every continuous channel, scroll and zoom the activity pane", show_continuous_channels, s)

    for what, letter, downs, sub, title, ok in DIALOGS:
        s.step(f"{what}: Esc, then a key", dialog, s, letter, downs, sub, title, ok, sample, "esc")
        if ok is not None:
            s.step(f"{what}: OK, then a key", dialog, s, letter, downs, sub, title, ok, sample, "ok")

    s.step("File > Open: the Markers pane lists the project's markers", open_through_file_menu, s, sample)

    def keys_and_clicks():
        w = focus_main(s)
        _, _, width, height = s.geometry(w)
        # A grid over the window reaches every pane of the default layout.
        for fy in (0.2, 0.4, 0.6, 0.85):
            for fx in (0.1, 0.35, 0.6, 0.85):
                s.click(w, int(width * fx), int(height * fy))
                s.key(w, "x", "Right", "Escape")
                s.alive(f"after a click at {fx:.2f}, {fy:.2f} of the window and keys")
        s.shot("after_clicks")

    s.step("keys and clicks in every pane", keys_and_clicks)
    s.step("Options: every page, and the Sound Selection dialog", options_pages, s)
    s.step("About: System Report and Manage File Extensions", about_dialogs, s)
    s.step("Run menu: a tool that is not installed", run_menu, s)
    s.step("Customize: the Run Menu page", customize_run_page, s)

    def mark_by_key():
        w = focus_main(s)
        # Edit > Keystroke Inserts Marker (fourth from the bottom): marker keys insert, not find.
        open_menu_item(s, w, "e", -4, None)
        click_video(s, w)
        for _ in range(3):
            s.key(w, "Right", "Right", "Right", "Right", "Right")
            s.key(w, "r")
        s.shot("marked")

    s.step("enter occurrences by the marker's key", mark_by_key)

    def pick_speed_then_mark():
        """A speed picked with the mouse in the toolbar's list; the marker key pressed next still
        enters an occurrence (keystrokes still insert). Back to 1X after."""
        w = focus_main(s)
        click_video(s, w)
        s.key(w, "Right", "Right", "Right")
        before = s.windows()
        s.click(w, *SPEED_LIST)
        speeds = s.wait_new_window(before, timeout=5)
        if speeds is None:
            raise StepFailed(f"the speed list did not open; open: {s.titles()}")
        s.settle(0.6)
        s.shot("speed_list_open")
        s.click(w, *SPEED_LIST_HALF, over=speeds)
        s.settle(0.4)
        s.key(w, "r")
        s.shot("speed_picked_marked")
        s.click(w, *RESET_SPEED)

    s.step("pick a speed with the mouse, then enter an occurrence by key", pick_speed_then_mark)

    def close_speed_list_then_mark():
        """The speed list opened and closed without a pick, by Escape and by a click on the
        status bar: the keyboard goes back to the video, so Right steps and the marker key enters
        an occurrence (two, counted at the end); the speed stays as it was."""
        w = focus_main(s)
        click_video(s, w)
        _, _, _, height = s.geometry(w)
        for how in ("escape", "click"):
            s.click(w, *SPEED_LIST)
            s.settle(0.6)
            s.shot(f"speed_list_open_before_{how}")
            if how == "escape":
                s.key(w, "Escape")
            else:
                s.click(w, STATUS_BAR_X, height - STATUS_BAR_FROM_BOTTOM)
            s.settle(0.4)
            s.key(w, "Right", "Right", "Right")
            s.key(w, "r")
            s.shot(f"speed_list_closed_by_{how}_marked")

    s.step("close the speed list without a pick, then enter occurrences by key", close_speed_list_then_mark)

    def input_pane_button():
        """Input pane, below the Markers pane in the default layout: the Button row's Insert,
        then the first marker button (Lever) enters a Lever occurrence at the current time;
        the Button row goes back to Find. The saved project holds it (checked at the end)."""
        w = focus_main(s)
        click_video(s, w)
        s.key(w, "Right", "Right", "Right", "Right")
        for (x, y), what in ((INPUT_BUTTON_INSERT, "Insert"), (INPUT_FIRST_MARKER, "Lever")):
            s.click(w, x, y)
            s.alive(f"after clicking {what} in the Input pane")
        s.shot("input_pane_entered")
        s.click(w, *INPUT_BUTTON_FIND)

    s.step("enter an occurrence with the Input pane's marker button", input_pane_button)

    def press(d, keys):
        for k in keys:
            if k.startswith("type:"):
                s.type(d, k[5:])
            else:
                s.key(d, k)

    def marker_dialog(letter, downs, title, keys, assign_key=None, after=()):
        w = focus_main(s)
        before_windows = s.windows()
        open_menu_item(s, w, letter, downs, None)
        d = s.wait_new_window(before_windows, timeout=15)
        if d is None:
            raise StepFailed(f"no window opened; open: {s.titles()}")
        if s.title(d) != title:
            s.key(d, "Escape")
            raise StepFailed(f"expected a window '{title}', got '{s.title(d)}'")
        s.shot("dialog_" + re.sub(r"\W+", "_", title))
        press(d, keys)
        if assign_key is not None:
            # "Change..." beside the key, right of the middle of the dialog.
            _, _, dw, dh = s.geometry(d)
            inner = s.windows()
            s.click(d, int(dw * 0.87), int(dh * 0.72))
            k = s.wait_new_window(inner, timeout=15)
            if k is None or s.title(k) != "Assign Key":
                raise StepFailed(f"no Assign Key dialog; open: {s.titles()}")
            s.key(k, assign_key)
            s.shot("dialog_Assign_Key")
            s.key(k, "Return")
            s.wait_gone(k)
        press(d, after)
        s.wait_gone(d)
        s.activate(w)
        s.settle(0.2)

    # Edit menu: Undo, Define New Marker..., Edit Selected Marker..., Delete Selected Marker,
    # Make Copy..., Add New Marker Occurrence..., Edit Selected Marker Occurrence...
    s.step("Define New Marker: Esc", marker_dialog, "e", 1, "Define New Marker", ["Escape"])
    # Keyed C: Ctrl+C in a grid must copy, never enter a Sniff (checked in the saved project).
    s.step("Define New Marker 'Sniff' with the key C", marker_dialog, "e", 1, "Define New Marker",
           ["ctrl+a", "type:Sniff"], "c", ["Return"])
    s.step("Edit Selected Marker: Esc", marker_dialog, "e", 2, "Edit Marker", ["Escape"])
    s.step("Add New Marker Occurrence: Esc", marker_dialog, "e", 5, "New Marker Occurrence", ["Escape"])
    s.step("Add New Marker Occurrence at 2.5 s", marker_dialog, "e", 5, "New Marker Occurrence",
           ["ctrl+a", "type:2.5", "Return"])

    def select_first_occurrence():
        w = focus_main(s)
        _, _, width, height = s.geometry(w)
        # The first row of the Marker Occurrences pane, left of the video.
        s.click(w, int(width * 0.38), int(height * 0.15))
        s.settle(0.3)
        s.shot("occurrence_selected")

    s.step("select the new occurrence in its pane", select_first_occurrence)
    s.step("Edit Selected Marker Occurrence: Esc", marker_dialog, "e", 6, "Edit Marker Occurrence", ["Escape"])
    # Animate menu, from the bottom: Find Forward, Find Back, Find Marker Occurrences...
    s.step("Find Marker Occurrences: Esc", marker_dialog, "a", -3, "Find Marker Occurrences", ["Escape"])
    s.step("Find Marker Occurrences: OK", marker_dialog, "a", -3, "Find Marker Occurrences", ["Return"])
    # Tools menu, with a marker selected: Shift, Snap-To, Interpolate Missing, Interval
    # Operations, then the Levels and Zones editors. Each takes a few keys and Escape.
    tools = [
        (0, "Shift Marker Occurrences"),
        (1, "Snap-To Marker Occurrences"),
        (2, "Interpolate Missing Occurrences"),
        (3, "Interval Operations"),
        (4, "Levels Editor"),
        (5, "Zones Editor"),
    ]
    for downs, title in tools:
        s.step(f"{title}: keys, Esc", marker_dialog, "t", downs, title, ["Tab", "1", "Tab", "Escape"])
    # Animate menu, from the bottom: Find Forward, Find Back, Find Marker Occurrences..., then
    # Select Looping Interval...
    s.step("Select Looping Interval: keys, Esc", marker_dialog, "a", -4, "Looping Interval",
           ["Tab", "Escape"])

    def generate(kind, title):
        """Define New Marker of the given type (its letter's radio), then Generate
        Occurrences...: the generation dialog opens; Escape leaves no marker behind."""
        w = focus_main(s)
        before_windows = s.windows()
        open_menu_item(s, w, "e", 1, None)
        d = s.wait_new_window(before_windows, timeout=15)
        if d is None or s.title(d) != "Define New Marker":
            raise StepFailed(f"no marker dialog; open: {s.titles()}")
        _, _, dw, dh = s.geometry(d)
        s.click(d, *GENERATE_TYPE_RADIO[kind](dw, dh))
        inner = s.windows()
        s.click(d, *GENERATE_BUTTON(dw, dh))
        g = s.wait_new_window(inner, timeout=15)
        if g is None or s.title(g) != title:
            raise StepFailed(f"expected '{title}'; open: {s.titles()}")
        s.shot("dialog_" + re.sub(r"\W+", "_", title))
        s.key(g, "Tab", "Escape")
        s.wait_gone(g)
        s.key(w, "x")
        s.settle(0.2)

    s.step("Generate Marker Occurrences: Esc", generate, "time", "Generate Marker Occurrences")
    s.step("Generate Interval Marker Occurrences: Esc", generate, "interval",
           "Generate Interval Marker Occurrences")
    exported = {k: os.path.join(s.work, "exported" + k) for k in (".txt", ".nex", ".zqx")}
    s.step("Export Markers to a text file", export, s, 6, "Export Marker Data", exported[".txt"], True)
    s.step("Export Markers: Matlab and back to Text still appends", export_appends_after_type_round, s,
           exported[".txt"])
    s.step("Export to .NEX", export, s, 7, "Export To .NEX", exported[".nex"])
    s.step("Export to .ZQX", export, s, 8, "Export To .ZQX", exported[".zqx"])

    def exports_hold_the_data():
        with open(exported[".txt"], encoding="utf-8") as f:
            lines = f.read().splitlines()
        # The selected marker's occurrences, one line each with all eight columns.
        if not lines or any(len(line.split(",")) != 8 for line in lines):
            raise StepFailed(f"the marker export holds {lines!r}")
        for path, magic in ((exported[".nex"], b"NEX1"), (exported[".zqx"], b"ZENT")):
            with open(path, "rb") as f:
                if f.read(4) != magic:
                    raise StepFailed(f"{os.path.basename(path)} does not start with {magic!r}")

    s.step("the exports hold the project's data", exports_hold_the_data)
    s.step("copy a marker row with Ctrl+C", copy_marker_row, s, sample)
    # Last before saving: the shown audio pane moves the panes the clicks above aim at.
    s.step("audio pane while playing", audio_pane, s)
    s.step("Save (through Save As)", save_as, s, None, saved)
    s.step("Save Project As", save_as, s, ("f", 3), saved_as)
    def show_panes():
        # View menu: File Info View (sixth), then New Scalar View (last, past the separator).
        for downs, name in ((5, "pane_file_info"), (9, "pane_scalar")):
            open_menu_item(s, focus_main(s), "v", downs, None)
            s.settle(0.5)
            s.alive(f"after showing {name}")
            s.shot(name)

    s.step("show the File Info and Scalar panes", show_panes)

    def zoom_and_scroll_activity():
        w = focus_main(s)
        _, _, _, height = s.geometry(w)
        # The activity pane's bottom row, below the raster: Zoom Out, Zoom In, the scroll bar.
        for x, name in ((205, "activity_zoom_in"), (126, "activity_zoom_out"), (971, "activity_scrolled")):
            s.click(w, x, height - 33)
            s.settle(0.3)
            s.alive(f"after {name}")
            s.shot(name)

    s.step("zoom and scroll the activity pane", zoom_and_scroll_activity)
    s.step("close", exit_program, s, ends=True)

    def saved_holds_the_occurrences():
        for path in (saved, saved_as):
            got = markers(s, path)
            want = dict(before, Rearing=before["Rearing"] + 6, Lever=before["Lever"] + 1, Sniff=1)
            if got != want:
                raise StepFailed(f"{os.path.basename(path)} holds {got}, expected {want}")

    s.step("the saved projects hold the new occurrences", saved_holds_the_occurrences)

    def reopen():
        start(s, saved_as)
        s.shot("reopened")

    s.step("reopen the saved project", reopen)
    s.step("close again", exit_program, s, ends=True)
    s.step("welcome dialog: open the recent project", welcome_open_recent, s, saved_as, ends=True)

    s.step("welcome dialog, Done", welcome, s, False, ends=True)
    s.step("welcome dialog comes back", welcome, s, True, ends=True)

    def stored():
        value = registry_value(s, "ShowWelcomeDlg")
        if value != "0":
            raise StepFailed(f"ShowWelcomeDlg is {value!r} after 'Do not show' and Done")

    s.step("'Do not show' is stored", stored)
    s.step("no welcome dialog after 'Do not show'", no_welcome, s, ends=True)

    # The exported NEX file and a tracking text file as the data of new projects.
    dvt = os.path.join(s.work, "tracking.dvt")
    with open(dvt, "w", encoding="ascii") as f:
        f.write("// frame, time, x, y\n")
        f.writelines(f"{i}, {i / 30:.4f}, {100 + i}, {200 + i}\n" for i in range(1, 61))
    video = os.path.join(folder, "sample.avi")
    s.step("new project on the exported NEX file", new_project_on, s, video, exported[".nex"],
           os.path.join(s.work, "on-nex.vkj"), ends=True)
    s.step("new project on a tracking text file", new_project_on, s, video, dvt,
           os.path.join(s.work, "on-dvt.vkj"), ends=True)
