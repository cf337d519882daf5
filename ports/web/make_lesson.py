#!/usr/bin/python3
"""Makes the lesson page from docs/QUARTER_VIEW.md, so that the page and the docs are one text.

  make_lesson.py MARKDOWN TEMPLATE MODULE_JS OUT

The Markdown (Debian's python3-markdown) goes where the template has {{{ STEPS }}}, its first heading
where it has {{{ HEADING }}} and that heading's text as {{{ TITLE }}}; each picture becomes the place of a
live figure that the page's script draws (<figure data-figure="NAME">, NAME the picture's file name
without its ending), and the lesson module's whole JavaScript goes where {{{ SCRIPT }}} stands.
"""

import html
import re
import sys

import markdown

from make_page import inline

MARKERS = ("{{{ TITLE }}}", "{{{ HEADING }}}", "{{{ STEPS }}}", "{{{ SCRIPT }}}")
PICTURE = re.compile(r'<p><img alt="(?P<alt>[^"]*)" src="quarter-view/(?P<name>[a-z-]+)\.(?:png|gif)" /></p>')
HEADING = re.compile(r"<h1>(?P<text>.*?)</h1>", re.DOTALL)
# A paragraph of the docs page that points at the lesson is left out of the lesson itself.
SELF_POINTER = re.compile(r'<p>(?:(?!</p>).)*href="[^"]*#the-lesson-page"(?:(?!</p>).)*</p>\n?', re.DOTALL)
# A link to another page of docs/ leads nowhere in the web zip: it becomes the page's name in the source.
DOCS_LINK = re.compile(r'<a href="(?P<page>[A-Z_]+\.md)(?:#[^"]*)?">.*?</a>')


def figure_place(match):
    """The place of a step's live figure, with the picture's description until the figure is drawn."""
    return (f'<figure class="step-figure" data-figure="{match["name"]}">'
            f'<figcaption>{match["alt"]}</figcaption></figure>')


def lesson_parts(text):
    body = markdown.markdown(text, extensions=["tables", "fenced_code"])
    body = PICTURE.sub(figure_place, body)
    body = SELF_POINTER.sub("", body)
    body = DOCS_LINK.sub(lambda match: f"<code>docs/{match['page']}</code>", body)
    if "<img" in body:
        sys.exit("make_lesson.py: a picture of the Markdown has no live figure's place: " +
                 re.search(r"<img[^>]*>", body)[0])
    heading = HEADING.search(body)
    if heading is None:
        sys.exit("make_lesson.py: the Markdown has no first heading")
    title = html.unescape(re.sub(r"<[^>]+>", "", heading["text"]))
    return html.escape(title), heading[0], body[:heading.start()] + body[heading.end():]


def main(args):
    if len(args) != 4:
        sys.exit(__doc__)
    source, template, module, out = args
    with open(source, encoding="utf-8") as stream:
        title, heading, steps = lesson_parts(stream.read())
    with open(template, encoding="utf-8") as stream:
        page = stream.read()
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
