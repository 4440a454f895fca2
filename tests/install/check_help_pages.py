#!/usr/bin/python3
"""Checks the help pages of the build tree against the front end's topic
table: every file a topic names is there, starts with the topic's title and
a blank line, and says something beyond its title (no page is a bare
placeholder of the form 'Help on "TITLE" (topic N).').

usage: check_help_pages.py BUILD_DIR SOURCE_DIR
"""
import os
import re
import sys


def topics(source):
    with open(os.path.join(source, "gui", "shell", "help_topics.cpp")) as f:
        return [(int(n), path, title)
                for n, path, title in re.findall(r'\{(\d+), "([^"]+)", "([^"]+)"\}', f.read())]


def page_faults(text, number, title):
    """What is wrong with one page, as a list of texts (empty when it is sound)."""
    lines = text.split("\n")
    faults = []
    if lines[0] != title:
        faults.append("first line is %r, not the title %r" % (lines[0], title))
    if len(lines) < 3 or lines[1] != "":
        faults.append("no blank line after the title")
    body = " ".join(line.strip() for line in lines[2:] if line.strip())
    if re.fullmatch(r'Help on ".*" \(topic \d+\)\.', body):
        faults.append("a placeholder")
    elif len(re.findall(r"[A-Za-z]+", body)) < 3 or not re.search(r"[.!?](\s|$)", body):
        faults.append("no sentence beyond the title")
    if "<" in body and ">" in body and re.search(r"</?[a-z]+>", body):
        faults.append("markup in the text")
    return faults


def main(build, source):
    failures = []
    table = topics(source)
    if len(table) != 427:
        failures.append("topic table read as %d topics" % len(table))
    # The checker itself must tell a placeholder from a page.
    assert page_faults('Apply\n\nHelp on "Apply" (topic 0).\n', 0, "Apply") == ["a placeholder"]
    assert page_faults("Apply\n\nSends the settings.\n", 0, "Apply") == []
    assert page_faults("Apply\n\n\n", 0, "Apply") == ["no sentence beyond the title"]
    for number, path, title in table:
        full = os.path.join(build, "help", path)
        if not os.path.isfile(full):
            failures.append("topic %d: %s is missing" % (number, path))
            continue
        with open(full, encoding="utf-8") as f:
            for fault in page_faults(f.read(), number, title):
                failures.append("topic %d (%s): %s" % (number, path, fault))
    for failure in failures:
        print("FAILED: " + failure)
    print("%d topics, %d faults" % (len(table), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
