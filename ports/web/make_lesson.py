#!/usr/bin/python3
"""Makes the lesson page from docs/QUARTER_VIEW.md, so that the page and the docs are one text.

  make_lesson.py MARKDOWN TEMPLATE MODULE_JS OUT

The Markdown (Debian's python3-markdown) goes where the template has {{{ STEPS }}}, its first heading
where it has {{{ HEADING }}} and that heading's text as {{{ TITLE }}}, and the lesson module's whole
JavaScript goes where {{{ SCRIPT }}} stands, and the script shared with the demo page where
{{{ SCREEN_PIXELS }}} does (see make_page.py). Each picture is found by its file name alone, so that the
text around it may change: where the template has a <template data-figure="NAME"> (NAME the file name
without its ending), the picture becomes that live figure, which the page's script draws; any other
picture stays a picture, inside the page. A live figure's {{{ PICTURE }}} is the docs page's picture, kept
beside it where the text's worked example counts in that picture.
"""

import base64
import html
import os
import re
import sys

import markdown

from make_page import inline, with_shared_script

MARKERS = ("{{{ TITLE }}}", "{{{ HEADING }}}", "{{{ STEPS }}}", "{{{ SCRIPT }}}")
STILL_MARKER = "{{{ PICTURE }}}"
PICTURE = re.compile(r'<p><img alt="(?P<alt>[^"]*)" src="(?P<src>(?:[^"/]+/)*(?P<name>[a-z0-9-]+)\.(?P<type>png|gif))" /></p>')
LIVE_FIGURE = re.compile(r'<template data-figure="(?P<name>[a-z0-9-]+)">\n(?P<figure>.*?)</template>\n', re.DOTALL)
HEADING = re.compile(r"<h1>(?P<text>.*?)</h1>", re.DOTALL)
# A paragraph of the docs page that points at the lesson is left out of the lesson itself.
SELF_POINTER = re.compile(r'<p>(?:(?!</p>).)*href="[^"]*#the-lesson-page"(?:(?!</p>).)*</p>\n?', re.DOTALL)
# A link to another page of docs/ leads nowhere in the web zip: it becomes the page's name in the source.
DOCS_LINK = re.compile(r'<a href="(?P<page>[A-Z_]+\.md)(?:#[^"]*)?">.*?</a>')


def still_picture(match, folder):
    """A picture without a live figure, inside the page as the docs page shows it."""
    with open(os.path.join(folder, match["src"]), "rb") as stream:
        data = base64.b64encode(stream.read()).decode("ascii")
    return (f'<figure class="step-figure" data-picture="{match["name"]}"><img alt="{match["alt"]}" '
            f'src="data:image/{match["type"]};base64,{data}"><figcaption>{match["alt"]}</figcaption></figure>')


def live_or_still(match, folder, figures):
    """The picture's live figure, where the template has one, else the picture itself."""
    if match["name"] not in figures:
        return still_picture(match, folder)
    figure = figures[match["name"]]
    return figure.replace(STILL_MARKER, still_picture(match, folder)) if STILL_MARKER in figure else figure


def live_figures(page):
    """The template's live figures by name, and the template without them."""
    figures = {match["name"]: match["figure"] for match in LIVE_FIGURE.finditer(page)}
    return figures, LIVE_FIGURE.sub("", page)


def lesson_parts(text, folder, figures):
    body = markdown.markdown(text, extensions=["tables", "fenced_code"])
    shown = {match["name"] for match in PICTURE.finditer(body)}
    missing = sorted(set(figures) - shown)
    if missing:
        sys.exit("make_lesson.py: the Markdown has no picture for the live figures " + ", ".join(missing))
    if "<img" in PICTURE.sub("", body):
        sys.exit("make_lesson.py: a picture of the Markdown is not found as a picture of its own paragraph: " +
                 re.search(r"<img[^>]*>", PICTURE.sub("", body))[0])
    body = PICTURE.sub(lambda match: live_or_still(match, folder, figures), body)
    body = SELF_POINTER.sub("", body)
    body = DOCS_LINK.sub(lambda match: f"<code>docs/{match['page']}</code>", body)
    heading = HEADING.search(body)
    if heading is None:
        sys.exit("make_lesson.py: the Markdown has no first heading")
    title = html.unescape(re.sub(r"<[^>]+>", "", heading["text"]))
    return html.escape(title), heading[0], body[:heading.start()] + body[heading.end():]


def main(args):
    if len(args) != 4:
        sys.exit(__doc__)
    source, template, module, out = args
    with open(template, encoding="utf-8") as stream:
        figures, page = live_figures(with_shared_script(stream.read(), template))
    with open(source, encoding="utf-8") as stream:
        title, heading, steps = lesson_parts(stream.read(), os.path.dirname(source), figures)
    for marker in MARKERS:
        if page.count(marker) != 1:
            sys.exit(f"make_lesson.py: {template} must hold {marker} once")
    # The script last: its text is the module's, and must not be searched for markers.
    for marker, part in zip(MARKERS, (title, heading, steps)):
        page = page.replace(marker, part)
    page = page.replace(MARKERS[-1], inline(module))
    with open(out, "w", encoding="utf-8") as stream:
        stream.write(page)


if __name__ == "__main__":
    main(sys.argv[1:])
