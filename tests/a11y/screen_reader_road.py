#!/usr/bin/python3
"""Drives pandrel-import through AT-SPI alone, as a screen reader and its user would, and checks
what a screen reader hears on the way.

The program runs in the environment this script is given (its display, its D-Bus session and
accessibility bus), in the folder given, and is found on the AT-SPI registry by its name, so the
same road runs on any display server. Prints each failed check and exits 1 if there was one.

  screen_reader_road.py PROGRAM FOLDER success CARDS   import addresses.crd (of CARDS cards),
                                                      Save As, Okay, Back, open the folder "more"
  screen_reader_road.py PROGRAM FOLDER failure         an import of recipes.crd that fails

With --seatless, for a desktop without a seat (weston's headless one): no key is synthesised,
since there is no keyboard to send it through and XWayland ends on a key sent there, so the folder
is opened by the folder list's "Open" action instead of Enter; and no window is expected to hold
the keyboard focus, which only a seat gives.
"""

import subprocess
import sys
import threading
import time

import pyatspi
from gi.repository import GLib

APP_NAME = "Pandrel Import Manager"
FILE_OPEN = "Select *.crd File to Import"
MANAGER = "Pandrel Import Manager"
SAVE_AS = "Save As"
TIPS = "Manual Import Tips"

# How long the road waits for what the program does in a moment, and for one AT-SPI call to be
# answered: long, since on a busy machine of two cores that moment may take many seconds, and a
# slow machine must only take longer. A wait ends as soon as what it waits for is there.
PATIENCE = 60

failures = []
seated = True  # whether the display has a keyboard: keys to send, a window to focus
heard = []  # (event type, role, name, what it says), as a screen reader gets them


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, flush=True)
    return condition


def pump(seconds):
    """Lets the events come in for a while."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.01)


def wait_for(find, what, timeout=PATIENCE):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            found = find()
        except Exception:  # a window going away under our feet
            found = None
        if found:
            return found
        pump(0.1)
    check(False, what + " (waited %d s)" % timeout)
    return None


def listen(event):
    source = event.source
    role, name = "?", "?"
    try:
        role, name = source.getRoleName(), source.name
        # The event names what changed; a screen reader reads the new text from its source.
        if event.type.endswith("accessible-description"):
            said = source.description
        elif event.type.endswith("accessible-value"):
            said = str(source.queryValue().currentValue)
        else:
            said = event.any_data if isinstance(event.any_data, str) else str(event.detail1)
    except Exception:
        said = "?"
    heard.append((event.type, role, name, said))


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == APP_NAME:
            return app
    return None


def states(accessible):
    return set(accessible.getState().getStates())


def showing(accessible):
    return pyatspi.STATE_SHOWING in states(accessible)


def window(app, title):
    for child in app:
        if child is not None and child.name == title and showing(child):
            return child
    return None


def find(root, role, name):
    return pyatspi.findDescendant(
        root, lambda a: a is not None and a.getRoleName() == role and a.name == name)


def press(accessible, action_name="Press"):
    """Presses through the accessible's action, off this thread: a press that opens a modal
    message box returns only when the box is answered. Once the press is on its way, the next
    one cannot overtake it; it is waited for while it is quick."""
    actions = accessible.queryAction()
    for index in range(actions.nActions):
        if actions.getName(index).lower() == action_name.lower():
            sent = threading.Event()

            def do_action(index=index):
                sent.set()
                actions.doAction(index)

            thread = threading.Thread(target=do_action, daemon=True)
            thread.start()
            end = time.monotonic() + PATIENCE
            while not sent.is_set() and time.monotonic() < end:
                pump(0.01)
            end = time.monotonic() + 0.3
            while thread.is_alive() and time.monotonic() < end:
                pump(0.01)
            return True
    return check(False, "%s %r has no action %s" % (accessible.getRoleName(), accessible.name,
                                                     action_name))


def choose(app, list_name, item_name):
    files = wait_for(lambda: find(window(app, FILE_OPEN), "list", list_name),
                     "the list %r" % list_name)
    if files is None:
        return False
    item = wait_for(lambda: find(files, "list item", item_name), "%s in %r" % (item_name, list_name))
    return (item is not None and press(item, "Toggle") and
            wait_for(lambda: pyatspi.STATE_SELECTED in states(item),
                     "%s is selected in %r" % (item_name, list_name)))


def heard_text(part, kinds=("object:property-change:accessible-description",)):
    return any(kind in kinds and part in said for kind, _, _, said in heard)


def import_manager(app):
    return wait_for(lambda: window(app, MANAGER), "the import manager shows")


def select_cardfile(app, name):
    choose(app, "Cardfiles", name)
    press(find(window(app, FILE_OPEN), "push button", "Select"))
    return import_manager(app)


def road_success(app, cards):
    manager = select_cardfile(app, "addresses.crd")
    if manager is None:
        return
    for role, name in [("list", "Titles"), ("text", "Record Contents"), ("push button", "Import"),
                       ("push button", "Cancel"), ("push button", "Save as"),
                       ("push button", "Back"), ("progress bar", "Progress")]:
        check(find(manager, role, name) is not None, "the import manager has the %s %r"
              % (role, name))
    manual = find(manager, "push button", "Manual Import")
    check(manual is not None and not showing(manual), "Manual Import under the logo is not showing")
    back = find(manager, "push button", "Back")
    save = find(manager, "push button", "Save as")
    if back is not None:
        check("press" in [back.queryAction().getName(i).lower()
                          for i in range(back.queryAction().nActions)], "Back can be pressed")

    press(find(manager, "push button", "Import"))
    wait_for(lambda: heard_text("Save as is available"), "the end of the import is told")
    # A screen reader reads the news when the event comes, by when a small import may be over:
    # the start is told if a change came before the end's.
    check(len([1 for kind, _, name, _ in heard
               if kind == "object:property-change:accessible-description" and name == "Import"])
          >= 2, "the start of the import is told")
    check(heard_text("addresses.crd Imported"), "\"addresses.crd Imported\" is told")
    check(heard_text(cards + " Cards"), "\"%s Cards\" is told" % cards)
    check(any(kind == "object:property-change:accessible-value" and role == "progress bar"
              for kind, role, _, _ in heard), "the progress bar's value moves")
    bar = find(manager, "progress bar", "Progress")
    if bar is not None:
        check(bar.childCount == 0, "no stale caption inside the emptied progress bar")
        check(bar.queryValue().currentValue == 0, "the progress bar is empty at the end")
        check(bar.description == cards + " Cards", "the progress bar reads the count")
    titles = find(manager, "list", "Titles")
    check(titles is not None and str(titles.childCount) == cards,
          "every title listed, not %s" % (titles.childCount if titles else None))

    # Save as blinks: through AT-SPI it is there all the time.
    for _ in range(6):
        check(save is not None and showing(save), "Save as shows while it blinks")
        pump(0.2)
    press(save)
    save_as = wait_for(lambda: window(app, SAVE_AS), "Save As opens")
    if save_as is None:
        return
    name = find(save_as, "text", "Save as")
    check(find(save_as, "list", "Directory") is not None, "Save As has the list 'Directory'")
    if check(name is not None, "Save As has the text 'Save as'"):
        name.queryEditableText().setTextContents("saved.pandrel")
        pump(0.2)
    press(find(save_as, "push button", "Okay"))
    wait_for(lambda: window(app, FILE_OPEN) and not window(app, SAVE_AS),
             "Okay leads back to the file selection")

    manager = select_cardfile(app, "addresses.crd")
    if manager is None:
        return
    press(find(manager, "push button", "Back"))
    wait_for(lambda: window(app, FILE_OPEN) and not window(app, MANAGER),
             "Back leads back to the file selection")

    folders = find(window(app, FILE_OPEN), "list", "Folders")
    if check(folders is not None, "the folder list"):
        sub = find(folders, "list item", "more")
        if check(sub is not None, "the folder 'more' is listed"):
            # Its line highlighted, the folder opens by Enter, which a screen reader passes on,
            # or by the list's own action where there is no keyboard.
            press(sub, "Toggle")
            wait_for(lambda: pyatspi.STATE_SELECTED in states(sub),
                     "the folder 'more' is highlighted")
            if seated:
                folders.queryComponent().grabFocus()
                wait_for(lambda: pyatspi.STATE_FOCUSED in states(folders),
                         "the folder list takes the focus")
                pyatspi.Registry.generateKeyboardEvent(0xFF0D, None, pyatspi.KEY_SYM)
            else:
                press(folders, "Open")
            wait_for(lambda: find(find(window(app, FILE_OPEN), "list", "Cardfiles"), "list item",
                                  "inside.crd"), "opening the folder lists its Cardfiles")


def road_failure(app, _):
    manager = select_cardfile(app, "recipes.crd")
    if manager is None:
        return
    press(find(manager, "push button", "Import"))
    box = wait_for(lambda: next((w for w in app if w is not None and showing(w) and
                                 w.getRoleName() in ("alert", "dialog") and
                                 w.name not in (TIPS,)), None),
                   "the failure's message box shows")
    if box is None:
        return
    if seated:
        check(any(kind == "window:activate" and name == box.name for kind, _, name, _ in heard)
              or pyatspi.STATE_ACTIVE in states(box), "the message box is active")
    press(find(box, "push button", "OK"))
    wait_for(lambda: heard_text("Manual Import"), "what to do next is told")
    tips = wait_for(lambda: window(app, TIPS), "the tips open")
    manager = window(app, MANAGER)
    if seated and manager is not None:
        # The keyboard comes back to the import manager, on Cancel, and not to the tips.
        wait_for(lambda: pyatspi.STATE_ACTIVE in states(manager) and
                 pyatspi.STATE_FOCUSED in states(find(manager, "push button", "Cancel")),
                 "the focus is back on the import manager's Cancel")
    check(manager is not None, "the import manager stays shown")
    if seated:
        check(manager is not None and pyatspi.STATE_ACTIVE in states(manager),
              "the import manager stays the active window")
    if tips is not None:
        check(pyatspi.STATE_ACTIVE not in states(tips), "the tips window does not take the focus")
    cancel = find(manager, "push button", "Cancel") if manager else None
    if seated:
        check(cancel is not None and pyatspi.STATE_FOCUSED in states(cancel),
              "Cancel has the focus")
    check(cancel is not None and "Manual Import" in cancel.description,
          "Cancel's description says what to do next")
    manual = find(manager, "push button", "Manual Import") if manager else None
    check(manual is not None and showing(manual), "Manual Import shows")


def main():
    global seated
    seated = "--seatless" not in sys.argv
    arguments = [argument for argument in sys.argv[1:] if argument != "--seatless"]
    program, folder, road = arguments[:3]
    cards = arguments[3] if len(arguments) > 3 else ""
    pyatspi.setTimeout(PATIENCE * 1000, PATIENCE * 1000)
    for kind in ("object:property-change:accessible-description",
                 "object:property-change:accessible-value", "object:state-changed:focused",
                 "window:activate"):
        pyatspi.Registry.registerEventListener(listen, kind)
    child = subprocess.Popen([program], cwd=folder)
    try:
        app = wait_for(application, "the program is on the AT-SPI registry as " + APP_NAME)
        if app is not None and wait_for(lambda: window(app, FILE_OPEN), "the file selection shows"):
            (road_success if road == "success" else road_failure)(app, cards)
    finally:
        child.terminate()
        try:
            child.wait(10)
        except subprocess.TimeoutExpired:
            child.kill()
    if failures:
        print("heard:", *heard[-40:], sep="\n  ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
