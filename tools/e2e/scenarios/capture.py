"""VidarraCapture as a person uses it, with the synthetic camera: started, the live picture
seen moving, every dialog the menus offer opened and closed with a key typed after each, the
panes shown again from the View menu, the settings saved and loaded again through the file
dialogs, and closed from the File menu. The capture log beside the program holds the start's
lines and the settings file's."""
import os
import re
import shutil
import time

from e2e import StepFailed, open_menu_item

MAIN = r"Vidarra Capture.*"
PROGRAM = "VidarraCapture"

# (what, menu letter, Downs (negative: Ups), [submenu Downs], title of the window it opens)
DIALOGS = [
    ("Customize", "w", -1, None, "Customize"),
    ("Load Layout From File", "w", -2, 3, "Load Layout.*|Open"),
    ("Save Layout to File", "w", -2, 6, "Save Layout.*|Save As"),
]


# The File menu's dialogs, reached by their menu letters: (what, letter, title).
FILE_DIALOGS = [
    ("Video Library", "v", "Video Library"),
    ("Change Data Folders", "f", "Choose folders"),
    ("External Equipment", "e Return", "External Equipment"),  # "e" also names Exit
]


def write_config(s):
    """Config.txt with a blank recording folder (the program makes its data folder) and an
    archive folder typed without its separator, as a person would."""
    arch = os.path.join(s.home, "Archive")
    os.makedirs(arch, exist_ok=True)
    with open(os.path.join(s.home, "Config.txt"), "w", encoding="ascii") as f:
        f.write(CONFIG.replace("Archive Dir=\n", f"Archive Dir={arch}\n"))


def letter_dialog(s, letter, title):
    d = window_opened_by(s, lambda: file_menu(s, *letter.split()), title, title)
    s.settle(0.5)
    s.shot("dialog_" + re.sub(r"\W+", "_", s.title(d)))
    s.key(d, "Escape")
    s.wait_gone(d)
    focus_main(s)
    s.alive("after " + title)


def focus_main(s):
    """The main window, made the focused one."""
    return s.activate(s.wait_window(MAIN))


def file_menu(s, *keys):
    """A File menu item by its letters."""
    w = focus_main(s)
    s.key(w, "alt+f")
    s.settle(0.2)
    s.key(w, *keys)


def window_opened_by(s, open_it, what, title=None, timeout=15):
    """The window that open_it (a menu item, from the focused main window) brings up, checked
    against a title pattern when one is given."""
    focus_main(s)
    before = s.windows()
    open_it()
    d = s.wait_new_window(before, timeout=timeout)
    if d is None:
        raise StepFailed(f"{what}: no window opened; open: {s.titles()}")
    if title is not None and not re.fullmatch(title, s.title(d)):
        s.key(d, "Escape")
        raise StepFailed(f"{what}: expected a window '{title}', got '{s.title(d)}'")
    return d


def dialog(s, letter, downs, sub, title):
    d = window_opened_by(s, lambda: open_menu_item(s, focus_main(s), letter, downs, sub), title, title)
    s.shot("dialog_" + re.sub(r"\W+", "_", s.title(d)))
    s.key(d, "Escape")
    s.wait_gone(d)
    s.key(focus_main(s), "space", "Return", "a", "Delete")
    s.settle(0.3)
    s.alive("after keys in the main window")


CONFIG = """Version=2
Equipment=Zentor HNQ
Recording Dir=
Archive Dir=
Update Dir=
Preview W=640
Preview H=480
Preview X=100
Preview Y=100
Video Size=Full
Settings File=
Layout Type=Normal
Normal Main X=10
Normal Main Y=10
Normal Main W=1200
Normal Main H=800
Expanded Wnd Icon Size=Large
"""


def dvr(s, letter):
    """A command of the DVR menu by its mnemonic."""
    w = focus_main(s)
    s.key(w, "alt+d")
    s.settle(0.2)
    s.key(w, letter)
    s.settle(0.3)


def grab(s, wid, x, y, w, h):
    """The raw RGB pixels of a rectangle of a window, in its own coordinates."""
    wx, wy, _, _ = s.geometry(wid)
    return s.grab(wx + x, wy + y, w, h)


HELP_AREA = bytes((0xDD, 0xEC, 0xFE))


def find_run(data, width, height, colour, least):
    """The first row (from the top) holding at least `least` pixels of a colour side by side:
    (left, top, length), or (0, 0, 0)."""
    for y in range(height):
        row = data[y * width * 3:(y + 1) * width * 3]
        x = row.find(colour)
        while x != -1:
            if x % 3 == 0:
                n = 0
                while row[x + 3 * n:x + 3 * n + 3] == colour:
                    n += 1
                if n >= least:
                    return x // 3, y, n
                x = row.find(colour, x + 3 * max(n, 1))
            else:
                x = row.find(colour, x + 1)
    return 0, 0, 0


def screen_rgb(s):
    """The whole screen as raw RGB bytes."""
    return s.grab(0, 0, *s.size)


def find_colour(s, rgb):
    """Centres of the blobs of exactly this colour on the screen, left to right."""
    data = screen_rgb(s)
    width = s.size[0]
    needle = bytes(rgb)
    xs, ys = [], []
    i = data.find(needle)
    while i >= 0:
        if i % 3 == 0:
            xs.append((i // 3) % width)
            ys.append((i // 3) // width)
        i = data.find(needle, i + 1)
    blobs = []
    for x, y in sorted(zip(xs, ys)):
        if blobs and x - blobs[-1][-1][0] <= 30 and abs(y - blobs[-1][-1][1]) <= 30:
            blobs[-1].append((x, y))
        else:
            blobs.append([(x, y)])
    return [(sum(p[0] for p in b) // len(b), sum(p[1] for p in b) // len(b)) for b in blobs if len(b) >= 8]


# The arena pane's tool pictures are filled with this blue; the grid's category rows are shaded.
TOOL_FILL = bytes((0xA8, 0xC8, 0xF0))
CATEGORY_SHADE = bytes((0xC4, 0xD8, 0xF5))


def pixels_of(s, data, colour):
    """Screen points (x, y) of exactly this colour in a screen read."""
    width = s.size[0]
    points = []
    i = data.find(colour)
    while i >= 0:
        if i % 3 == 0:
            points.append(((i // 3) % width, (i // 3) // width))
        i = data.find(colour, i + 1)
    return points


def columns_of(points, gap=6):
    """Groups of points more than `gap` pixels apart across, left to right: (left, right, top, bottom)."""
    groups = []
    for x, y in sorted(points):
        if groups and x - groups[-1][1] <= gap:
            left, _, top, bottom = groups[-1]
            groups[-1] = (left, x, min(top, y), max(bottom, y))
        else:
            groups.append((x, x, y, y))
    return groups


def click_screen(s, x, y):
    """A click at a point of the screen on the main window."""
    s.click_screen(focus_main(s), x, y)
    s.settle(0.15)


def capture_log_text(s):
    with open(os.path.join(s.home, "VDXCaptureLog1.txt"), encoding="utf-8") as f:
        return f.read()


def expect_logged(s, code, text, timeout=5):
    s.until(f"the capture log to hold {code} {text}", lambda: f"\t{code}\t{text}" in capture_log_text(s),
            timeout=timeout, poll=0.1)


def expect_log_lines(s, *needed, timeout=10):
    """Waits for the capture log to hold every one of the needed pieces of lines."""
    def missing():
        text = capture_log_text(s)
        return [n.strip() for n in needed if n not in text]

    s.until(lambda: f"the capture log to hold {missing()}", lambda: not missing(), timeout=timeout, poll=0.1)


SELECTED_ROW = bytes((10, 36, 106))
ARENA_LOOK_KEYS = ("OutlineArena", "FillArena", "ArenaTranspar", "ArenaOutlineColorR", "ArenaOutlineColorG",
                   "ArenaOutlineColorB", "ArenaFillColorR", "ArenaFillColorG", "ArenaFillColorB")


def arena_look_survives_layout(s):
    """With an arena drawn: its look set in the arena pane by keyboard (fill on, three steps more
    transparent), saved; Window > Layout > Reset to Default Layout; saved again: the second file
    holds the same look."""
    def saved_look(name):
        path = os.path.join(s.home, "ZentorData", name)
        settings_dialog(s, ("a", "Return"), "Save Settings As", path)
        # A loaded machine may store the file a moment after the dialog has gone.
        s.until(f"{path} to be written", lambda: os.path.isfile(path), poll=0.1)
        with open(path, encoding="latin-1") as f:
            values = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        if values.get("ArenaDefined") != "1":
            raise StepFailed(f"{name} holds no arena")
        return {k: values.get(k) for k in ARENA_LOOK_KEYS}

    focus_main(s)
    # The arena pane is the rightmost grid; its "Arena" row is shaded, or selected still.
    screen = screen_rgb(s)
    rows = columns_of(pixels_of(s, screen, CATEGORY_SHADE) + pixels_of(s, screen, SELECTED_ROW), gap=2)
    if not rows:
        raise StepFailed("no category row of a grid is on the screen")
    left, right, top, _ = rows[-1]
    click_screen(s, left + (right - left) // 2, top + 6)
    # Outline, Fill (switched on), Transparency (three steps to the right).
    s.key(focus_main(s), "Down", "Down", "space", "Down", "Right", "Right", "Right")
    s.settle(0.5)
    s.shot("arena_look_set")
    before = saved_look("Look Before.txt")
    if before["FillArena"] != "1" or before["ArenaTranspar"] == "255":
        raise StepFailed(f"the arena pane did not change the look: {before}")
    open_menu_item(s, focus_main(s), "w", -2, 0)
    s.settle(1.0)
    s.shot("arena_look_after_reset_layout")
    s.alive("after Reset to Default Layout")
    after = saved_look("Look After.txt")
    if after != before:
        raise StepFailed(f"the arena's look changed with the layout: {before} became {after}")


def green_tinted(s):
    """Screen pixels where green stands well above red and blue: the camera's grey picture under
    the arena's green fill (its swatches and the camera's green spot are small beside it)."""
    data = screen_rgb(s)
    return sum(1 for i in range(0, len(data), 3)
               if data[i + 1] - max(data[i], data[i + 2]) > 40)


def apply_layout_with_arena(s):
    """With the arena drawn and filled: Window > Layout > Save As Layout 1, then Apply Layout 1.
    The new video view shows the arena at once, without a resize."""
    focus_main(s)
    before = green_tinted(s)
    if before < 5000:
        raise StepFailed(f"the filled arena is not on the screen ({before} green pixels)")
    _, _, width, height = s.geometry(s.wait_window(MAIN))
    open_menu_item(s, focus_main(s), "w", -2, 4)  # Save As Layout 1
    s.settle(0.5)
    open_menu_item(s, focus_main(s), "w", -2, 1)  # Apply Layout 1
    s.settle(1.0)
    s.alive("after Apply Layout 1")
    s.shot("arena_after_apply_layout")
    if s.geometry(s.wait_window(MAIN))[2:] != (width, height):
        raise StepFailed("Apply Layout 1 changed the frame's size")
    after = green_tinted(s)
    if after < before * 0.6:
        raise StepFailed(f"the arena is gone from the picture after Apply Layout 1: {after} green pixels, "
                         f"{before} before")


CAMERA_KEYS = ("AutoContrast", "Contrast", "AutoBrightness", "Brightness", "Sharpness", "Saturation")


def camera_values(path):
    """The camera block's values of a settings file, by key."""
    values = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            if key in CAMERA_KEYS and key not in values:
                values[key] = value
    return values


def settings_dialog(s, keys, title, path):
    """Save Settings As ("a" Return) or Load Settings ("l") through its file dialog."""
    d = window_opened_by(s, lambda: file_menu(s, *keys), title, title)
    s.type(d, path)
    s.key(d, "Return")
    s.wait_gone(d)
    s.settle(0.5)
    s.alive(f"after {title}")


def exit_from_file_menu(s):
    """File > Exit (the menu's last item); the program must end cleanly."""
    w = focus_main(s)
    s.key(w, "alt+f")
    s.settle(0.2)
    s.key(w, "Up")
    s.settle(0.3)
    s.key(w, "Return")
    code = s.wait_exit(timeout=30)
    if code != 0:
        raise StepFailed(f"exit status {code}")


def first_start(s):
    """A new user's first start: no Config.txt, so the program makes its data folder in the
    home folder and records there at once; armed, the equipment's line (simulated) records a
    few seconds. The settings are saved and loaded twice and the camera values stay; the video
    library deletes the recording, its question answered after two seconds. The program is
    closed again and its capture log and window layout kept aside, so the rest of the road starts
    afresh."""
    config = os.path.join(s.home, "Config.txt")
    data = os.path.join(s.home, "ZentorData")

    def start():
        if os.path.exists(config):
            raise StepFailed("Config.txt is there before the first start")
        s.start(PROGRAM)
        s.wait_window(MAIN, timeout=30)
        s.settle(1.0)
        if not os.path.isdir(data):
            raise StepFailed(f"the data folder {data} was not made")
        with open(config, encoding="utf-8") as f:
            text = f.read()
        if f"Recording Dir={data}/\n" not in text:
            raise StepFailed(f"Config.txt does not record into the data folder:\n{text}")

    s.step("first start without Config.txt makes the data folder", start)

    def arm_and_record():
        before = s.windows()
        dvr(s, "a")
        s.settle(0.5)
        boxes = [w for w in s.windows() if w not in before]
        if boxes:
            titles = [s.title(w) for w in boxes]
            s.shot("first_start_arm_refused")
            s.key(boxes[-1], "Return")
            raise StepFailed(f"arming opened {titles} instead of arming")
        expect_logged(s, "C135", "Armed for remote control - DVR control by external equipment is now enabled")
        time.sleep(1.5)
        s.shot("first_start_armed")
        s.key(focus_main(s), "ctrl+alt+r")
        time.sleep(3.0)
        s.shot("first_start_recording")
        s.key(focus_main(s), "ctrl+alt+r")
        time.sleep(1.0)
        dvr(s, "a")
        expect_logged(s, "C136", "Remote control disabled - DVR control by external equipment is now disabled")
        if not os.path.isfile(os.path.join(data, "001.AVI")):
            raise StepFailed(f"001.AVI was not recorded; {data} holds {os.listdir(data)}")
        # No settings file: the factory settings apply, as C112 says, and they record no DVT.
        expect_logged(s, "C112", "No settings file to load. Factory default settings have been applied.")
        if os.path.exists(os.path.join(data, "001.DVT")):
            raise StepFailed("a DVT file was recorded at the first start, whose factory values have it off")
        if os.path.getsize(os.path.join(data, "001.AVI")) < 10000:
            raise StepFailed("the AVI file is nearly empty")

    s.step("first start: arm and record from the equipment's line at once", arm_and_record)

    def settings_twice():
        folder = os.path.join(s.home, "roundtrip")
        os.makedirs(folder, exist_ok=True)
        files = [os.path.join(folder, f"Settings{k}.txt") for k in range(3)]
        settings_dialog(s, ("a", "Return"), "Save Settings As", files[0])
        for k in (1, 2):
            settings_dialog(s, ("l",), "Load Settings", files[k - 1])
            settings_dialog(s, ("a", "Return"), "Save Settings As", files[k])
        values = [camera_values(f) for f in files]
        if len(values[0]) != len(CAMERA_KEYS):
            raise StepFailed(f"the settings file lacks camera values: {values[0]}")
        if values[1] != values[0] or values[2] != values[0]:
            raise StepFailed(f"the camera values changed over two loads and saves: {values}")

    s.step("first start: settings saved and loaded twice keep the camera values", settings_twice)

    def library_delete():
        d = window_opened_by(s, lambda: file_menu(s, "v"), "the video library", "Video Library")
        s.settle(0.5)
        _, _, width, height = s.geometry(d)
        s.click(d, 60, 82)  # a row of the recording list, then every row
        s.key(d, "ctrl+a")
        before = s.windows()
        s.click(d, int(width * 0.36), height - 22)  # Delete
        q = s.wait_new_window(before, timeout=5)
        if q is None:
            raise StepFailed(f"Delete asked nothing; open: {s.titles()}")
        # The user reads the question for two seconds; nothing may come up over it.
        time.sleep(2.0)
        s.shot("library_delete_question")
        extra = [s.title(w) for w in s.windows() if w not in before and w != q]
        if extra:
            raise StepFailed(f"while the question was open these came up: {extra}")
        s.key(q, "alt+y")
        s.wait_gone(q)
        s.until("001.AVI to be deleted", lambda: not os.path.exists(os.path.join(data, "001.AVI")), poll=0.1)
        s.settle(0.5)
        s.shot("library_after_delete")
        left = [n for n in os.listdir(data) if n.upper().endswith((".AVI", ".DVT"))]
        if left:
            raise StepFailed(f"Delete left {left}")
        # The library still answers: Escape closes it.
        s.key(d, "Escape")
        s.wait_gone(d)

    s.step("first start: the library deletes after a question answered two seconds later", library_delete)

    def close():
        exit_from_file_menu(s)
        # Its log and saved window layout go aside: the rest starts as on a first day.
        log = os.path.join(s.home, "VDXCaptureLog1.txt")
        if os.path.exists(log):
            os.replace(log, os.path.join(s.out, "first_start_VDXCaptureLog1.txt"))
        layouts = os.path.join(s.home, "Config_" + PROGRAM)
        if os.path.isdir(layouts):
            shutil.rmtree(os.path.join(s.out, "first_start_Config"), ignore_errors=True)
            shutil.move(layouts, os.path.join(s.out, "first_start_Config"))

    s.step("first start: close from the File menu", close, ends=True)


# The wizard's arrows are this green; its check mark a darker one.
ARROW_GREEN = (40, 170, 40)


def run(s):
    s.env["ZENT_CAMERA"] = "synthetic"
    s.env["ZENT_SIM"] = "1"  # keys that stand for the equipment's lines
    first_start(s)
    # A blank recording folder makes the program create its data folder in the home folder.
    write_config(s)
    data = os.path.join(s.home, "ZentorData")

    def start():
        s.start(PROGRAM)
        s.wait_window(MAIN, timeout=30)
        s.settle(1.0)

    s.step("start with the synthetic camera", start)

    def frames_move():
        first = s.shot("live_picture")
        time.sleep(0.7)
        second = s.shot("live_picture_later")
        with open(first, "rb") as a, open(second, "rb") as b:
            if a.read() == b.read():
                raise StepFailed("the picture did not change between two screenshots")

    s.step("the live picture moves", frames_move)

    for what, letter, downs, sub, title in DIALOGS:
        s.step(f"{what}: open, Esc, then keys", dialog, s, letter, downs, sub, title)

    def video_context_menu():
        w = focus_main(s)
        s.click(w, 250, 250, button=3)
        s.settle(0.4)
        s.shot("video_context_menu")
        s.key(w, "Escape")
        s.settle(0.2)
        # The click that follows the menu and a Delete with no zone chosen change nothing.
        s.click(w, 250, 250)
        s.key(w, "Delete")
        s.settle(0.3)
        s.shot("video_after_menu")

    s.step("the video's context menu opens and closes; Delete with no zone chosen", video_context_menu)

    def view_panes():
        # Video, Area, Messages (Properties, the second entry, has a step of its own).
        for downs in (0, 2, 3):
            open_menu_item(s, focus_main(s), "v", downs, None)
            s.settle(0.3)
            s.key(focus_main(s), "x")
        s.shot("panes_shown_again")

    s.step("View menu shows the video, arena and messages panes", view_panes)

    def settings_pane():
        w = focus_main(s)
        # A person widens the window first, so the grid has room beside the video.
        s.xdo("windowsize", "--sync", w, "1400", "900", check=False)
        s.settle(0.5)
        open_menu_item(s, w, "v", 1, None)
        s.settle(0.8)
        s.shot("settings_pane")
        _, _, width, height = s.geometry(w)
        # The pane is found by its help area's light blue, below its grid.
        left, top, run = find_run(grab(s, w, 0, 0, width, height), width, height, HELP_AREA, 150)
        if run == 0:
            raise StepFailed("the settings pane's help area is not on the screen")
        grid = (left, max(top - 200, 0), run, min(top, 200))
        before = grab(s, w, *grid)
        # A caption in the grid's lowest rows takes the focus without changing anything; then
        # the first row and "Auto Contrast" below it: the space bar switches it, and the
        # camera's manual contrast rows show or go with it.
        s.click(w, left + 40, top - 12)
        s.key(w, "Home", "Down", "space")
        s.settle(0.5)
        after = grab(s, w, *grid)
        s.shot("settings_pane_auto_contrast_switched")
        if before == after:
            raise StepFailed("switching Auto Contrast changed nothing in the settings pane")

    s.step("Properties: Auto Contrast switched with the keyboard", settings_pane)

    def tracker_modes():
        for letter_downs, on, off in ((0, ("C145", "Tracking switched to Object Contour mode"),
                                        ("C146", "Object Contour tracking stopped")),
                                       (1, ("C148", "Tracking switched to LED mode"),
                                        ("C149", "LED tracking stopped"))):
            for code, text in (on, off):
                open_menu_item(s, focus_main(s), "t", letter_downs, None)
                expect_logged(s, code, text)

    s.step("Tracker menu switches a mode on and off again", tracker_modes)

    def video_size():
        open_menu_item(s, focus_main(s), "v", -1, None)
        expect_logged(s, "C124", "Video zoomed to the largest size possible without distorting the image")
        s.shot("video_rational")
        open_menu_item(s, focus_main(s), "v", -1, None)
        expect_logged(s, "C125", "Video adjusted to fill the available window")

    s.step("View menu toggles the video size", video_size)

    def shrink_expand():
        main = focus_main(s)
        before = s.geometry(main)
        s.key(main, "alt+s")
        expect_logged(s, "C165", "Capture window size reduced by Shrink button")
        s.settle(0.5)
        x, y, w, h = s.geometry(s.wait_window(MAIN))
        if (w, h) != (445, 460) or x + w != s.size[0]:
            raise StepFailed(f"shrunk window at {(x, y, w, h)}")
        s.shot("shrunk")
        s.key(focus_main(s), "alt+e")
        expect_logged(s, "C166", "Capture window size restored by Expand button")
        s.settle(0.5)
        after = s.geometry(s.wait_window(MAIN))
        if after[2:] != before[2:]:
            raise StepFailed(f"expanded to {after}, was {before}")
        s.shot("expanded")

    s.step("Shrink puts the window in the corner, Expand brings it back", shrink_expand)

    def wizard():
        box = window_opened_by(s, lambda: open_menu_item(s, focus_main(s), "t", -1, None), "the wizard's question",
                               timeout=10)
        s.shot("wizard_question")
        s.key(box, "alt+y")
        s.wait_gone(box)
        expect_logged(s, "C163", "Wizard opened")
        s.settle(1.0)
        s.shot("wizard_mode_page")
        arrows = find_colour(s, ARROW_GREEN)
        if len(arrows) != 1:
            raise StepFailed(f"expected the Start arrow alone, found {arrows}")
        click_screen(s, *arrows[0])
        s.settle(0.5)
        s.shot("wizard_first_step")
        arrows = find_colour(s, ARROW_GREEN)
        if len(arrows) != 2:
            raise StepFailed(f"expected Back and Next, found {arrows}")
        for _ in range(3):
            click_screen(s, *find_colour(s, ARROW_GREEN)[-1])
        s.shot("wizard_fourth_step")
        open_menu_item(s, focus_main(s), "t", -1, None)
        expect_logged(s, "C164", "Wizard finished")
        s.settle(0.5)
        if find_colour(s, ARROW_GREEN):
            raise StepFailed("the wizard pane is still there")

    s.step("the wizard opens in its layout, starts, steps on and finishes", wizard)

    def draw_arena():
        """The arena pane's "Arena" row, its rectangle tool, then a drag over the video: the
        arena is created (C156), and the tool is laid down again."""
        w = focus_main(s)
        wx, wy, width, height = s.geometry(w)
        screen = screen_rgb(s)
        # Category rows of the settings pane and of the arena pane beside it: the arena's is
        # the rightmost, and its first row is "Arena".
        shaded = columns_of(pixels_of(s, screen, CATEGORY_SHADE), gap=2)
        if not shaded:
            raise StepFailed("no category row of a grid is on the screen")
        left, right, top, _ = shaded[-1]
        click_screen(s, left + (right - left) // 2, top + 6)
        s.settle(0.5)
        tools = columns_of(pixels_of(s, screen_rgb(s), TOOL_FILL))
        tools = [t for t in tools if t[1] - t[0] >= 8]
        if len(tools) != 4:
            raise StepFailed(f"expected the four drawing tools enabled, found {tools}")
        rx = (tools[2][0] + tools[2][1]) // 2
        ry = (tools[2][2] + tools[2][3]) // 2
        click_screen(s, rx, ry)
        s.shot("arena_rectangle_tool_chosen")
        # The video fills the frame right of the arena pane.
        x0, y0 = max(right + 80, wx + width // 2), wy + height // 4
        x1, y1 = wx + width - 80, wy + height * 3 // 4
        s.activate(w)
        s.xdo("mousemove", str(x0), str(y0))
        s.until("the pointer to be over the video", lambda: s.under_pointer() == w, timeout=5)
        s.xdo("mousedown", "1")
        for k in range(1, 7):
            s.xdo("mousemove", str(x0 + (x1 - x0) * k // 6), str(y0 + (y1 - y0) * k // 6))
            s.settle(0.05)
        s.xdo("mouseup", "1")
        s.settle(0.7)
        s.shot("arena_drawn")
        expect_logged(s, "C156", "Arena created")
        if s.geometry(s.wait_window(MAIN))[2:] != (width, height):
            raise StepFailed("the frame changed size while drawing")
        s.alive("after drawing the arena")

    s.step("Arena pane: the Arena row, the rectangle tool, a drag over the video", draw_arena)
    s.step("the arena's look outlives Reset to Default Layout", arena_look_survives_layout, s)
    s.step("Apply Layout with an arena", apply_layout_with_arena, s)

    def about():
        d = window_opened_by(s, lambda: open_menu_item(s, focus_main(s), "h", -1, None), "About", timeout=10)
        s.shot("about")
        s.key(d, "Escape")
        s.wait_gone(d)

    s.step("About opens the about box", about)

    def capture_log():
        path = os.path.join(s.home, "VDXCaptureLog1.txt")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for needed in ("\tC100\tVidarra Capture version ", "\tC101\tCurrent date: ", "\tC103\t",
                       "\tC120\tVideo view presented", "\tC122\tArena view presented",
                       "\tC123\tMessages view presented", "\tC121\tProperties view presented"):
            if needed not in text:
                raise StepFailed(f"the capture log lacks '{needed.strip()}':\n{text}")

    s.step("the capture log holds the start and the views", capture_log)

    settings = os.path.join(s.home, "ZentorData", "E2E Settings.txt")

    # File menu items by their letters: "a" picks Save Settings As before Adjust Date and Time.
    def file_dialog(keys, title, path):
        d = window_opened_by(s, lambda: file_menu(s, *keys), title, title)
        s.shot("dialog_" + re.sub(r"\W+", "_", title))
        s.type(d, path)
        s.key(d, "Return")
        s.wait_gone(d)
        s.settle(0.5)
        s.alive(f"after {title}")

    def save_settings():
        file_dialog(("a", "Return"), "Save Settings As", settings)
        if not os.path.isfile(settings):
            raise StepFailed(f"{settings} was not written")
        with open(settings, encoding="latin-1") as f:
            text = f.read()
        if not text.startswith("Version=5\nMode="):
            raise StepFailed("the settings file does not start with its version and mode")
        if "\nArenaDefined=1\n" not in text:
            raise StepFailed("the settings file does not hold the drawn arena")

    s.step("Save Settings As through the save dialog", save_settings)

    def load_settings():
        file_dialog(("l",), "Load Settings", settings)
        with open(os.path.join(s.home, "VDXCaptureLog1.txt"), encoding="utf-8") as f:
            text = f.read()
        for needed in (f"\tC116\tSettings stored in the file \"{settings}\"",
                       f"\tC114\tSettings loaded from \"{settings}\""):
            if needed not in text:
                raise StepFailed(f"the capture log lacks '{needed.strip()}':\n{text}")

    s.step("Load Settings through the open dialog", load_settings)

    def factory_reset():
        q = window_opened_by(s, lambda: file_menu(s, "r"), "the question before the factory reset")
        s.shot("factory_reset_question")
        s.key(q, "y")
        s.wait_gone(q)
        s.settle(0.5)
        s.alive("after the factory reset")
        with open(os.path.join(s.home, "VDXCaptureLog1.txt"), encoding="utf-8") as f:
            if "\tC107\tFactory default settings loaded" not in f.read():
                raise StepFailed("the capture log lacks C107 after Yes")

    s.step("Restore Factory Settings asks, and Yes resets", factory_reset)

    def record():
        if not os.path.isdir(data):
            raise StepFailed(f"the data folder {data} was not created")
        dvr(s, "r")
        time.sleep(2.5)
        s.shot("recording_status_bar")
        dvr(s, "p")
        time.sleep(1.2)
        s.shot("recording_paused")
        dvr(s, "p")
        time.sleep(1.5)
        dvr(s, "s")
        expect_log_lines(s, "\tC134\t", "\tC141\tRecording \"", "\tC143\t", "\tC144\t", "\tC142\tRecording \"")
        s.shot("recording_stopped")
        path = os.path.join(data, "001.AVI")
        if not os.path.isfile(path):
            raise StepFailed(f"001.AVI was not recorded; the folder holds {os.listdir(data)}")
        # The factory values just restored have the DVT file off.
        if os.path.exists(os.path.join(data, "001.DVT")):
            raise StepFailed("a DVT file was recorded with the factory values, which have it off")
        if os.path.getsize(os.path.join(data, "001.AVI")) < 10000:
            raise StepFailed("the AVI file is nearly empty")

    s.step("record, pause, resume and stop from the DVR menu", record)

    def arm_and_disarm():
        dvr(s, "a")
        time.sleep(2.2)
        s.shot("armed_status_bar")
        # The equipment's record line, simulated: on starts a recording, off ends it.
        s.key(focus_main(s), "ctrl+alt+r")
        time.sleep(2.5)
        s.shot("remote_recording")
        s.key(focus_main(s), "ctrl+alt+r")
        time.sleep(1.0)
        dvr(s, "a")
        expect_log_lines(s, "\tC135\t", "\tC137\tRecording \"", "\tC140\tRecording \"", "\tC136\t")
        if not os.path.isfile(os.path.join(data, "002.AVI")):
            raise StepFailed(f"the remote recording made no 002.AVI; the folder holds {os.listdir(data)}")

    s.step("arm, record from the equipment's line, disarm", arm_and_disarm)

    def stop_after_the_folder_left():
        # The take's folder swapped for an empty one while paused (as a pulled disk leaves its
        # name), then Stop: the take ends as a lost folder with its box, never as a plain stop.
        with open(os.path.join(s.home, "VDXCaptureLog1.txt"), encoding="utf-8") as f:
            stops = f.read().count("\tC142\t")
        dvr(s, "r")
        time.sleep(0.5)
        dvr(s, "p")
        away = data.rstrip("/") + ".away"
        before = s.windows()
        os.rename(data, away)
        os.mkdir(data)
        dvr(s, "s")
        box = s.wait_new_window(before)
        if box is None:
            raise StepFailed(f"no box after the stop; open: {s.titles()}")
        s.settle(0.5)
        s.shot("take_stopped_folder_lost")
        s.key(box, "Return")
        s.wait_gone(box)
        shutil.rmtree(data)
        os.rename(away, data)
        with open(os.path.join(s.home, "VDXCaptureLog1.txt"), encoding="utf-8") as f:
            text = f.read()
        if "\tC168\tRecording \"" not in text:
            raise StepFailed(f"the capture log lacks C168:\n{text}")
        if text.count("\tC142\t") != stops:
            raise StepFailed(f"the lost take was logged as a plain stop:\n{text}")

    s.step("a paused take whose folder left, stopped: the lost-folder box", stop_after_the_folder_left)

    for what, letter, title in FILE_DIALOGS:
        s.step(f"{what}: open from the File menu, Esc", letter_dialog, s, letter, title)

    def library_copy():
        d = window_opened_by(s, lambda: file_menu(s, "v"), "the video library", "Video Library")
        s.settle(0.5)
        _, _, width, height = s.geometry(d)
        s.click(d, 60, 82)  # the first row of the recording list: the recording's 001.AVI by name
        s.click(d, int(width * 0.46), height - 22)  # Copy
        target = os.path.join(s.home, "Archive", "001.AVI")
        try:
            s.until("Copy to put 001.AVI into the archive folder", lambda: os.path.exists(target), poll=0.1)
        finally:
            s.settle(0.5)
            s.shot("library_after_copy")
        s.key(d, "Escape")
        s.wait_gone(d)

    s.step("Video Library: a row clicked and copied to the archive", library_copy)

    def library_log():
        path = os.path.join(s.home, "VDXCaptureLog1.txt")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if "\tC126\tShow video library" not in text:
            raise StepFailed(f"the capture log lacks C126:\n{text}")
        with open(os.path.join(s.home, "Config.txt"), encoding="utf-8") as f:
            config = f.read()
        rec = os.path.join(s.home, "ZentorData") + "/"
        arch = os.path.join(s.home, "Archive") + "/"
        if f"Recording Dir={rec}\nArchive Dir={arch}\n" not in config:
            raise StepFailed(f"Config.txt lacks the folders with their separators:\n{config}")

    s.step("the library is logged and the folders kept as prefixes", library_log)

    s.step("close from the File menu", exit_from_file_menu, s, ends=True)
