"""VidarraMarkup under a file-size limit, as on a shared lab machine: the marker exports (Text,
Matlab, Excel) and a project save that would grow a file past the limit fail as on a full disk.
The program lives on, a box names the file and says "File too large", the file written before
is kept as it was and no temporary file is left; with the limit lifted it exits normally."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2e import StepFailed, read_as  # noqa: E402
import markup  # noqa: E402

# Smaller than any export of the sample or its project; the program's other files are not
# written while it holds.
LIMIT = 64
# The export dialog's file type radio buttons, in dialog coordinates.
TYPE_RADIO = {".txt": (30, 77), ".mat": (30, 103), ".xlsx": (30, 130)}


def leftovers(folder):
    return [name for name in os.listdir(folder) if ".partial." in name]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def close_box(s, box):
    """Return on the box until it is gone: a key sent while the box is still being mapped, on a
    loaded machine, can be lost."""
    for _ in range(3):
        s.key(box, "Return")
        try:
            s.wait_gone(box, timeout=3)
            return
        except Exception:  # noqa: BLE001 - the session's own "did not close"
            pass
    raise StepFailed(f"the box '{s.title(box)}' did not close")


def told_too_large(s, before, path, what):
    """The box that tells the failure comes up beside the program, which lives on, and names the
    file and "File too large"; the limit is lifted and the box closed."""
    box = markup.wait_dialog(s, before, timeout=30)
    if box is None or not markup.is_message_box(s, box):
        s.file_size_limit(None)
        raise StepFailed(f"nothing told the failed {what}; open: {s.titles()}")
    s.file_size_limit(None)
    s.shot(re.sub(r"\W+", "_", what) + "_too_large")
    text = s.text_of(box)
    close_box(s, box)
    if read_as("File too large") not in read_as(text) or read_as(os.path.basename(path)) not in read_as(text):
        raise StepFailed(f"the failed {what} was told as {text!r}")


def export(s, path, limited):
    """File > Export Markers, the path typed and its file type clicked; Export! pressed (an
    existing Matlab or Excel file may be replaced: Yes). Limited, the failure is told and the
    dialog closed with Esc."""
    w = markup.focus_main(s)
    d = markup.menu_dialog(s, "f", 6, "Export Marker Data")
    s.key(d, "ctrl+a")
    s.type(d, path)
    ext = os.path.splitext(path)[1]
    s.click(d, *TYPE_RADIO[ext])
    s.settle(0.2)
    s.shot("export_" + os.path.basename(path).replace(".", "_") + ("_limited" if limited else ""))
    if limited:
        s.file_size_limit(LIMIT)
    asks = ext != ".txt" and os.path.exists(path)
    with_dialog = s.windows()
    s.key(d, "Return")
    if asks:
        question = markup.wait_dialog(s, with_dialog)
        if question is None:
            s.file_size_limit(None)
            raise StepFailed(f"no question before replacing {path}")
        s.key(question, "y")
        s.wait_gone(question)
        with_dialog.append(question)
    if limited:
        told_too_large(s, with_dialog, path, "export to " + os.path.basename(path))
        s.key(d, "Escape")
    else:
        note = markup.wait_dialog(s, with_dialog, timeout=30)
        if note is None:
            raise StepFailed(f"no closing note after the export; open: {s.titles()}")
        close_box(s, note)
    s.wait_gone(d, timeout=30)
    s.activate(w)
    if not os.path.isfile(path):
        raise StepFailed(f"{path} was not written")


def run(s):
    folder = os.path.join(s.work, "sample")
    out = os.path.join(s.work, "out")
    os.makedirs(out)
    saved = os.path.join(out, "saved.vkj")
    s.tool("make-sample", folder)

    s.step("open the sample project", markup.start, s, os.path.join(folder, "sample.vkj"))

    for ext in (".txt", ".mat", ".xlsx"):
        path = os.path.join(out, "exported" + ext)

        def limited(path=path):
            earlier = read(path)
            export(s, path, limited=True)
            if read(path) != earlier:
                raise StepFailed(f"{path} was changed by the failed export")
            if leftovers(out):
                raise StepFailed(f"temporary files left: {leftovers(out)}")

        s.step(f"export {ext} without a limit", export, s, path, False)
        s.step(f"export {ext} again past a file-size limit: told, the earlier file kept", limited)

    s.step("Save the project (through Save As)", markup.save_as, s, None, saved)
    # The project open is saved under another name: a save over the one open is refused anyway.
    s.step("Save Project As another name", markup.save_as, s, ("f", 3), os.path.join(out, "saved-as.vkj"))

    def save_limited():
        """Ctrl+S: the Save As dialog, the first saved project's path, Yes to replace it; the
        save runs past the limit."""
        earlier = read(saved)
        w = markup.focus_main(s)
        before = s.windows()
        s.key(w, "ctrl+s")
        d = s.wait_new_window(before, timeout=15)
        if d is None or s.title(d) != "Save As":
            raise StepFailed(f"no Save As dialog; open: {s.titles()}")
        s.type(d, saved)
        with_dialog = s.windows()
        s.key(d, "Return")
        question = s.wait_new_window(with_dialog, timeout=15)
        if question is None:
            raise StepFailed(f"no question before replacing {saved}; open: {s.titles()}")
        s.file_size_limit(LIMIT)
        s.key(question, "y")
        s.wait_gone(question)
        told_too_large(s, with_dialog + [question], saved, "project save")
        if d in s.windows():
            s.key(d, "Escape")
            s.wait_gone(d)
        s.activate(w)
        if read(saved) != earlier:
            raise StepFailed(f"{saved} was changed by the failed save")
        if leftovers(out):
            raise StepFailed(f"temporary files left: {leftovers(out)}")

    s.step("Save again past a file-size limit: told, the earlier project kept", save_limited)
    s.step("File > Exit with the limit lifted", markup.exit_unsaved, s, ends=True)
