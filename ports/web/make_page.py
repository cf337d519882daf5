#!/usr/bin/env python3
"""Makes a page of the web build from ports/web/page.html, with the program put where {{{ SCRIPT }}} stands.

  make_page.py TEMPLATE OUT --served      index.html: the program from q47.js and q47.wasm, its data
                                          from data.js and data.data, files served beside the page
  make_page.py TEMPLATE OUT --inline JS   q47.html: the program's whole JavaScript, its WebAssembly and
                                          its data inside, inside the page

Where the template has {{{ SCREEN_PIXELS }}}, the page gets screen_pixels.js from beside the template, the
arithmetic of sharp pixels that the demo and the lesson share.
"""

import os
import re
import sys

PLACE = "{{{ SCRIPT }}}"
SHARED_PLACE = "{{{ SCREEN_PIXELS }}}"
SHARED_SCRIPT = "screen_pixels.js"

# The served page asks for the two files its loaders fetch, so that a page that cannot have them says
# why; a script that does not load says so by its error event.
SERVED = """<script>q47Page.checkFiles(["data.data", "q47.wasm"]);</script>
<script src="data.js" onerror="q47Page.missingScript('data.js')"></script>
<script async src="q47.js" onerror="q47Page.missingScript('q47.js')"></script>"""


def inline(script_file):
    with open(script_file, encoding="utf-8") as stream:
        script = stream.read()
    # The page's parser would end the script at the first "</script" in it.
    if re.search(r"</script", script, re.IGNORECASE):
        sys.exit(f"make_page.py: {script_file} holds '</script', which would end it inside the page")
    return "<script>\n" + script + "\n</script>"


def with_shared_script(page, template):
    """The page with the shared script where its marker stands, once at the most."""
    if page.count(SHARED_PLACE) > 1:
        sys.exit(f"make_page.py: {template} holds {SHARED_PLACE} more than once")
    if SHARED_PLACE not in page:
        return page
    return page.replace(SHARED_PLACE, inline(os.path.join(os.path.dirname(template), SHARED_SCRIPT)))


def main(args):
    if len(args) == 3 and args[2] == "--served":
        program = SERVED
    elif len(args) == 4 and args[2] == "--inline":
        program = inline(args[3])
    else:
        sys.exit(__doc__)
    template, out = args[0], args[1]
    with open(template, encoding="utf-8") as stream:
        page = stream.read()
    if page.count(PLACE) != 1:
        sys.exit(f"make_page.py: {template} must hold {PLACE} once")
    with open(out, "w", encoding="utf-8") as stream:
        stream.write(with_shared_script(page, template).replace(PLACE, program))


if __name__ == "__main__":
    main(sys.argv[1:])
