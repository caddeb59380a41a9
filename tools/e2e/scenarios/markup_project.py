"""VidarraMarkup's project as a person meets it: a new project whose folder is missing is refused
on the wizard's page, and made once the folder exists; the caption names it; closed with it open
and started again with it, a few times over, the panes come back where they were; a Scalar
marker's key in insert mode brings up the Scalar view, where a click enters the value.
"""
import os
import sys
import xml.etree.ElementTree as ET

from e2e import StepFailed

# The markup scenario's helpers, from beside this file.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import open_menu_item  # noqa: E402
from markup import (PROGRAM, click_video, exit_program, focus_main, pass_verify_page, registry_value,  # noqa: E402
                    start, typed_wizard)

# The pane kind of the Scalar view in the saved layout's pane list.
SCALAR_PANE = 33218


def new_project_in_missing_folder(s, folder, project):
    """The project's folder does not exist: a box says so and the wizard comes back, before
    anything is loaded or written; with the folder made, Continue goes on to the verify page
    and the project is written there."""
    start(s, os.path.join(folder, "sample.vkj"))
    focus_main(s)
    wizard = typed_wizard(s, os.path.join(folder, "sample.avi"), os.path.join(folder, "sample.zqx"), project,
                          "wizard_" + os.path.basename(os.path.dirname(project)))
    before = s.windows()
    s.key(wizard, "Return")
    box = s.wait_new_window(before, timeout=15)
    if box is None or s.title(box) == "Verify Project Files":
        raise StepFailed(f"no box about the missing folder; open: {s.titles()}")
    s.shot("missing_folder_box")
    s.key(box, "Return")
    s.wait_gone(box)
    wizard = s.wait_window("New Project Wizard", timeout=15)
    if os.path.exists(os.path.dirname(project)):
        raise StepFailed("the missing folder was made")

    os.makedirs(os.path.dirname(project))
    s.key(wizard, "Return")
    s.wait_gone(wizard)
    pass_verify_page(s, timeout=30)
    s.settle(1.0)
    if not os.path.isfile(project):
        raise StepFailed(f"{project} was not written; open: {s.titles()}")
    caption = f"Vidarra Markup - {os.path.basename(project)}"
    if caption not in s.titles():
        raise StepFailed(f"the caption does not name the project: {s.titles()}")
    s.shot("new_project_made")
    exit_program(s)
    if registry_value(s, "File1") != project:
        raise StepFailed(f"the new project is not first in the recent list: {registry_value(s, 'File1')}")


def docking_node(s):
    path = os.path.join(s.home, "Config_" + PROGRAM, PROGRAM + "_gui.xml")
    node = ET.parse(path).getroot().find(".//DockingPane")
    if node is None or not node.get("State"):
        raise StepFailed(f"no dock arrangement saved in {path}")
    return node


def docking_state(s):
    return docking_node(s).get("State")


def scalar_value_by_key(s, project):
    """Edit > Keystroke Inserts Marker, then the key of the sample's Scalar marker (Strobed, key
    3) in the video pane: the default layout has no Scalar view, so one comes up at the right
    edge; a click in it enters the value, so the project asks to be saved on exit."""
    w = start(s, project)
    # Keystroke Inserts Marker is the Edit menu's fourth item from the bottom.
    open_menu_item(s, focus_main(s), "e", -4, None)
    click_video(s, w)
    s.key(w, "Right", "Right")
    s.key(w, "3")
    s.settle(0.8)
    s.alive("after the Scalar marker's key")
    s.shot("scalar_value_pending")
    _, _, width, height = s.geometry(w)
    # The Scalar view: the narrow column at the right edge, left of the auto-hide tabs.
    s.click(w, width - 50, int(height * 0.3))
    s.settle(0.5)
    s.shot("scalar_value_entered")
    exit_program(s, "n")
    kinds = [item.split(":")[1] for item in docking_node(s).get("Panes", "").split()]
    if str(SCALAR_PANE) not in kinds:
        raise StepFailed(f"no Scalar view was opened for the value: {kinds}")


def restarts_keep_the_layout(s, project):
    """Started with the project and closed again, four times: the arrangement of the panes saved
    at each exit is the one the start restored."""
    saved = []
    for i in range(4):
        start(s, project)
        s.settle(1.5)
        s.alive(f"after start {i + 1}")
        s.shot(f"restart_{i + 1}")
        exit_program(s)
        saved.append(docking_state(s))
    if len(set(saved)) != 1:
        changed = [i + 1 for i in range(1, len(saved)) if saved[i] != saved[i - 1]]
        raise StepFailed(f"the panes moved at restarts {changed}")


def run(s):
    folder = os.path.join(s.work, "sample")
    project = os.path.join(s.work, "projects", "rat07_day3.vkj")
    s.tool("make-sample", folder)
    s.step("new project in a folder that does not exist", new_project_in_missing_folder, s, folder, project,
           ends=True)
    s.step("restarts with the project keep the panes in place", restarts_keep_the_layout, s, project, ends=True)
    s.step("a Scalar marker's key opens the Scalar view for its value", scalar_value_by_key, s, project,
           ends=True)
