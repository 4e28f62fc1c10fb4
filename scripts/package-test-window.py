#!/usr/bin/python3
"""Uses the app's window through the desktop's accessibility bus, as a screen
reader would, with nothing of the app's own: waits for the file named on the
command line to be analysed, presses 开始评审 and waits for the review's
end. Prints key=value lines; exits 0 when the review finished."""
import re
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def nodes(root, limit=20000):
    """Every accessible under root, depth first."""
    stack, seen = [root], 0
    while stack and seen < limit:
        node = stack.pop()
        seen += 1
        yield node
        try:
            count = node.get_child_count()
        except Exception:
            continue
        for k in range(count - 1, -1, -1):
            try:
                child = node.get_child_at_index(k)
            except Exception:
                child = None
            if child is not None:
                stack.append(child)


def text_of(node):
    try:
        if "Text" in node.get_interfaces():
            return Atspi.Text.get_text(node, 0, -1) or ""
    except Exception:
        pass
    return ""


def name_of(node):
    try:
        return node.get_name() or ""
    except Exception:
        return ""


def apps(name):
    desktop = Atspi.get_desktop(0)
    for k in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(k)
        if app is not None and name_of(app) == name:
            yield app


def find(app_name, wanted, timeout):
    """The first accessible for which wanted(node) holds, polled until timeout seconds pass."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for app in apps(app_name):
            for node in nodes(app):
                if wanted(node):
                    return node
        time.sleep(0.5)
    return None


def enabled_button(label):
    def wanted(node):
        try:
            if node.get_role() != Atspi.Role.PUSH_BUTTON or name_of(node).strip() != label:
                return False
            return node.get_state_set().contains(Atspi.StateType.ENABLED)
        except Exception:
            return False

    return wanted


def showing(words):
    return lambda node: any(w in name_of(node) or w in text_of(node) for w in words)


def main():
    app_name, file_name = sys.argv[1], sys.argv[2]
    start = time.monotonic()
    analysed = find(app_name, showing([file_name]), 120)
    print(f"file_shown={'yes' if analysed else 'no'}")
    button = find(app_name, enabled_button("开始评审"), 120)
    print(f"start_enabled={'yes' if button else 'no'}")
    if button is None:
        return 1
    print(f"analysis_s={time.monotonic() - start:.1f}")
    pressed = time.monotonic()
    try:
        button.do_action(0)
    except gi.repository.GLib.GError as error:
        # The page may be busy starting the review when the answer is due; what counts is the result.
        print(f"press_answer={error.message[:60]}")
    # The service's review ends with "评审完成：{score} 分 · {n} 条问题"; the local
    # simulation, which stands in when no service answers, with "… 条问题待处理". A new
    # user's app then saves the check report by itself, and that toast, which only a service
    # review brings, takes the place of the first one: while the engine prints, the page
    # answers no one, so the first toast may come and go between two looks.
    ended = find(app_name, showing(["评审完成：", "检测报告已自动保存："]), 180)
    said = (name_of(ended) + text_of(ended)) if ended else ""
    print(f"review_s={time.monotonic() - pressed:.1f}")
    print(f"review_end={said.strip()[:80] or 'none'}")
    by_service = re.search(r"评审完成：[0-9.]+ 分 · [0-9]+ 条问题(?!待处理)", said) or "检测报告已自动保存：" in said
    return 0 if by_service else 1


if __name__ == "__main__":
    sys.exit(main())
