"""q47's maps in Tiled, with Debian's own Tiled: tmxrasterizer's picture of an exported map against q47's
drawing of it, pixel for pixel (the whole map, and windows against q47-render's frames); maps read back
after Tiled re-saves and after edits; and every TMX that is not a q47 map refused with one line."""

import os
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import numpy
from PIL import Image

import sdl_library

BUILD_DIR = os.environ.get("Q47_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
SOURCE_DIR = os.environ.get("Q47_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
MAP_TOOL = os.path.join(BUILD_DIR, "tools", "q47-map")
RENDER_TOOL = os.path.join(BUILD_DIR, "tools", "q47-render")
WHOLE_MAP = os.path.join(BUILD_DIR, "tests", "tiled", "q47-whole-map")
DATA_DIR = os.path.join(SOURCE_DIR, "data")
TILESET = os.path.join(DATA_DIR, "images", "Torvi070930-7.png")
GOLDEN_MAP = os.path.join(SOURCE_DIR, "tests", "golden", "q47-map-seed-12345.txt")
ROWS, COLUMNS = 1024, 16
TILE_W, TILE_H = 32, 16
ERROR_STATUS = 2
# A frame large enough to hold a whole window of 36 rows with every sprite of it.
FRAME_W, FRAME_H = 1024, 640
VIEW_ROWS = 36
WINDOW_MARGIN = 80
Image.MAX_IMAGE_PIXELS = None  # a whole map is 140 million pixels


def tiled_env():
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    env.setdefault("XDG_RUNTIME_DIR", tempfile.mkdtemp(prefix="q47-tiled-runtime-"))
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
    return env


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, timeout=600, **kwargs)


def run_tool(args):
    return run(args, env=sdl_library.environment())


def checked(result):
    if result.returncode != 0:
        raise AssertionError("%s failed with %d: %s" % (result.args, result.returncode, result.stderr.decode()))
    return result


def export(source_args, folder):
    checked(run_tool([MAP_TOOL] + source_args + ["--tmx", folder, "--data", DATA_DIR]))
    return os.path.join(folder, "map.tmx")


def rasterize(tmx, png):
    checked(run(["tmxrasterizer", "--no-smoothing", tmx, png], env=tiled_env()))
    return png


def resave(tmx, target, *options):
    checked(run(["tiled", *options, "--export-map", "tmx", tmx, target], env=tiled_env()))
    return target


def map_text_of(path):
    return checked(run_tool([MAP_TOOL, "--map", path])).stdout


def opaque_rgb(png):
    """Tiled's picture as q47 shows it: on black. Every pixel must be wholly there or wholly not."""
    rgba = numpy.asarray(Image.open(png).convert("RGBA"))
    alpha = rgba[..., 3]
    partial = numpy.count_nonzero((alpha != 0) & (alpha != 255))
    if partial:
        raise AssertionError("%s has %d pixels neither opaque nor transparent" % (png, partial))
    return numpy.where(alpha[..., None] == 0, 0, rgba[..., :3]).astype(numpy.uint8)


def margin_layers(root):
    """The empty, hidden tile layers whose offsets widen Tiled's picture past the map's outline."""
    return [layer for layer in root.findall("layer") if layer.get("name") == "margin"]


def margins(tmx):
    """The picture's left and top margin beyond the map's outline, from the margin layers' offsets."""
    left = top = 0
    for layer in margin_layers(ElementTree.parse(tmx).getroot()):
        left = max(left, -int(layer.get("offsetx", "0")))
        top = max(top, -int(layer.get("offsety", "0")))
    return left, top


def differing(expected, actual, where, save_to):
    """How many pixels differ; on a difference both pictures are saved side by side for a person."""
    if expected.shape != actual.shape:
        raise AssertionError("%s: q47 drew %s, Tiled drew %s" % (where, expected.shape, actual.shape))
    mask = numpy.any(expected != actual, axis=2)
    count = int(numpy.count_nonzero(mask))
    if count:
        Image.fromarray(numpy.concatenate([expected, actual], axis=1)).save(save_to)
        y, x = (int(v[0]) for v in numpy.nonzero(mask))
        raise AssertionError("%s: %d pixels differ, the first at (%d, %d): q47 %s, Tiled %s; both in %s" % (
            where, count, x, y, expected[y, x].tolist(), actual[y, x].tolist(), save_to))
    return count


def edit_tmx(tmx, change, target):
    tree = ElementTree.parse(tmx)
    change(tree.getroot())
    tree.write(target, encoding="UTF-8", xml_declaration=True)
    return target


def objects_layer(root):
    return next(g for g in root.iter("objectgroup") if g.get("name") == "objects")


def cell_of(obj):
    return int(float(obj.get("y"))) // TILE_H - 1, int(float(obj.get("x"))) // TILE_H - 1


def parse_text(text):
    return [[cell.split(":") for cell in line.split(" ")] for line in text.decode().splitlines()]


def unparse_text(rows):
    return "".join(" ".join(g + ":" + o for g, o in row) + "\n" for row in rows).encode()


def setUpModule():
    global WORK, EXPORTED, GOLDEN
    sdl_library.check_executable(RENDER_TOOL, sdl_library.environment())
    WORK = tempfile.mkdtemp(prefix="q47-tiled-")
    EXPORTED = export(["--seed", "12345"], os.path.join(WORK, "seed-12345"))
    with open(GOLDEN_MAP, "rb") as f:
        GOLDEN = f.read()


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)


class WholeMapPicture(unittest.TestCase):
    def compare_whole_map(self, map_file, tmx, name):
        tiled = opaque_rgb(rasterize(tmx, os.path.join(WORK, name + "-tiled.png")))
        stem = os.path.join(WORK, name + "-q47")
        strips = int(checked(run_tool([WHOLE_MAP, map_file, TILESET, stem])).stdout)
        left = 0
        for k in range(strips):
            q47 = numpy.asarray(Image.open("%s-%d.ppm" % (stem, k)).convert("RGB"))
            width = q47.shape[1]
            differing(q47, tiled[:, left:left + width], "%s, strip %d" % (name, k), stem + "-diff.png")
            left += width
        self.assertEqual(left, tiled.shape[1], "q47's picture and Tiled's are equally wide")

    def test_tmxrasterizer_draws_the_generated_map_as_q47_does(self):
        self.compare_whole_map(GOLDEN_MAP, EXPORTED, "seed-12345")

    def test_codes_without_a_sprite_draw_the_whole_tileset_in_tiled_too(self):
        # Every cell empty but a few: ground codes past the table force the ground into an object layer,
        # and every object family past its table draws the whole tileset picture at its own offset.
        rows = [[["ff", "ff"] for _ in range(COLUMNS)] for _ in range(ROWS)]
        rows[0][0] = ["0c", "07"]
        rows[0][15] = ["05", "60"]
        rows[3][4] = ["fe", "51"]
        rows[500][8] = ["0b", "42"]
        rows[500][9] = ["80", "20"]
        rows[1023][0] = ["00", "c0"]
        rows[1023][15] = ["0a", "e5"]
        path = os.path.join(WORK, "odd-codes.txt")
        with open(path, "wb") as f:
            f.write(unparse_text(rows))
        tmx = export(["--map", path], os.path.join(WORK, "odd-codes"))
        self.assertEqual(map_text_of(tmx), unparse_text(rows))
        self.compare_whole_map(path, tmx, "odd-codes")


def window_tmx(tmx, first_row, target):
    """The map's rows first_row .. first_row + 35 (wrapping) as a map of their own, as q47's window."""
    def cut(root):
        root.set("height", str(VIEW_ROWS))
        for layer in margin_layers(root):
            root.remove(layer)
        for layer in root.iter("layer"):
            layer.set("height", str(VIEW_ROWS))
            data = layer.find("data")
            gids = [g for g in data.text.replace("\n", "").split(",")]
            rows = [gids[r * COLUMNS:(r + 1) * COLUMNS] for r in range(ROWS)]
            window = [rows[(first_row + i) % ROWS] for i in range(VIEW_ROWS)]
            data.text = "\n" + ",\n".join(",".join(row) for row in window) + "\n"
        # The window's own margin, wide enough for any sprite of the generator beside its outline.
        for corner, layer_id in ((-WINDOW_MARGIN, 90), (WINDOW_MARGIN, 91)):
            ElementTree.SubElement(root, "layer", id=str(layer_id), name="margin", width=str(COLUMNS),
                                   height=str(VIEW_ROWS), visible="0", offsetx=str(corner), offsety=str(corner))
        for group in root.iter("objectgroup"):
            kept = []
            for obj in list(group):
                group.remove(obj)
                row, column = cell_of(obj)
                i = (row - first_row) % ROWS
                if i < VIEW_ROWS:
                    obj.set("y", str((i + 1) * TILE_H))
                    kept.append((i, column, obj))
            for _, _, obj in sorted(kept, key=lambda k: (k[0], k[1])):
                group.append(obj)
    return edit_tmx(tmx, cut, target)


class WindowPictures(unittest.TestCase):
    def test_each_window_equals_q47_renders_frame(self):
        for first_row in (0, 517, 1010):
            with self.subTest(first_row=first_row):
                name = "window-%d" % first_row
                tmx = window_tmx(EXPORTED, first_row, os.path.join(os.path.dirname(EXPORTED), name + ".tmx"))
                tiled = opaque_rgb(rasterize(tmx, os.path.join(WORK, name + "-tiled.png")))
                frame = 16 * ((ROWS - first_row) % ROWS)  # view row 0 shows first_row, no sub-tile scroll
                out = os.path.join(WORK, name + "-q47.png")
                checked(run_tool([RENDER_TOOL, "--map", GOLDEN_MAP, "--frame", str(frame), "--size",
                                  "%dx%d" % (FRAME_W, FRAME_H), "--data", DATA_DIR, "--out", out]))
                q47 = numpy.asarray(Image.open(out).convert("RGB"))
                # View cell (0, 0) lies at the frame's origin in q47, at the outline's top corner in Tiled.
                left, top = margins(tmx)
                x0 = FRAME_W // 2 + 144 - (VIEW_ROWS * TILE_W // 2 - TILE_W // 2 + left)
                y0 = FRAME_H // 2 - 208 - top
                height, width = tiled.shape[:2]
                self.assertTrue(x0 >= 0 and y0 >= 0 and x0 + width <= FRAME_W and y0 + height <= FRAME_H)
                region = q47[y0:y0 + height, x0:x0 + width]
                differing(region, tiled, name, os.path.join(WORK, name + "-diff.png"))
                # Nothing of the frame lies outside the window's picture: it is all the frame draws.
                outside = q47.copy()
                outside[y0:y0 + height, x0:x0 + width] = 0
                self.assertEqual(int(numpy.count_nonzero(outside)), 0)

    def test_render_draws_a_tmx_as_the_text_it_came_from(self):
        outs = []
        for source in (GOLDEN_MAP, EXPORTED):
            out = os.path.join(WORK, "render-%d.png" % len(outs))
            checked(run_tool([RENDER_TOOL, "--map", source, "--frame", "4000", "--data", DATA_DIR, "--out", out]))
            with open(out, "rb") as f:
                outs.append(f.read())
        self.assertEqual(outs[0], outs[1])


def margin_data(gids):
    """Puts the gids, as CSV rows, into every margin layer: how Tiled saves an empty one, or with a tile."""
    rows = [",".join(gids[r * COLUMNS:(r + 1) * COLUMNS]) for r in range(ROWS)]

    def change(root):
        for layer in margin_layers(root):
            ElementTree.SubElement(layer, "data", encoding="csv").text = "\n" + ",\n".join(rows) + "\n"
    return change


NO_TILE = ["0"] * (ROWS * COLUMNS)
zero_margins = margin_data(NO_TILE)


def old_margins(root):
    """The margins as q47 wrote them before: empty, hidden object layers, which Tiled 1.11 does not count."""
    layers = margin_layers(root)
    assert layers, "the map has a margin"
    for layer in layers:
        at = list(root).index(layer)
        root.remove(layer)
        root.insert(at, ElementTree.Element("objectgroup", {k: layer.get(k) for k in
                                                            ("id", "name", "visible", "offsetx", "offsety")}))


class RoundTrips(unittest.TestCase):
    def test_exported_map_reads_back_as_the_same_text(self):
        self.assertEqual(map_text_of(EXPORTED), GOLDEN)

    def test_export_names_only_files_beside_the_map(self):
        folder = os.path.dirname(EXPORTED)
        root = ElementTree.parse(EXPORTED).getroot()
        for tileset in root.iter("tileset"):
            source = tileset.get("source")
            self.assertEqual(os.path.basename(source), source)
            for image in ElementTree.parse(os.path.join(folder, source)).getroot().iter("image"):
                self.assertEqual(os.path.basename(image.get("source")), image.get("source"))
                self.assertTrue(os.path.isfile(os.path.join(folder, image.get("source"))), image.get("source"))

    def test_margins_of_either_form_read_back(self):
        folder = os.path.dirname(EXPORTED)
        # (form, change, each margin's element and children as the form has it)
        forms = [("as exported", lambda root: None, ("layer", 0)),
                 ("empty object layers, as exported before", old_margins, ("objectgroup", 0)),
                 ("tile layers of zeros, as Tiled saves them", zero_margins, ("layer", 1))]
        for name, change, form in forms:
            with self.subTest(name):
                edited = edit_tmx(EXPORTED, change, os.path.join(folder, "margins.tmx"))
                kinds = [(e.tag, len(e)) for e in ElementTree.parse(edited).getroot() if e.get("name") == "margin"]
                self.assertEqual(kinds, [form])  # seed 12345's sprites reach past the top only
                self.assertEqual(map_text_of(edited), GOLDEN)

    def test_map_resaved_by_tiled_reads_back(self):
        folder = os.path.dirname(EXPORTED)
        for options in ((), ("--embed-tilesets",)):
            with self.subTest(options=options):
                resaved = resave(EXPORTED, os.path.join(folder, "resaved%d.tmx" % len(options)), *options)
                with open(resaved, "rb") as f:
                    self.assertIn(b"tiledversion", f.read(200))
                self.assertEqual(map_text_of(resaved), GOLDEN)

    def test_map_edited_and_resaved_reads_back_with_exactly_those_edits(self):
        expected = parse_text(GOLDEN)
        changes = {}

        def edit(root):
            objects = objects_layer(root)
            listed = list(objects)
            removed = listed[10]
            row, column = cell_of(removed)
            objects.remove(removed)
            expected[row][column][1] = "ff"
            changes["removed"] = (row, column)
            # Moved one column to the right, onto a cell with no object.
            moved = next(o for o in listed[20:] if expected[cell_of(o)[0]][cell_of(o)[1] + 1][1] == "ff"
                         and cell_of(o)[1] + 1 < COLUMNS - 1)
            row, column = cell_of(moved)
            moved.set("x", str((column + 2) * TILE_H))
            expected[row][column + 1][1] = expected[row][column][1]
            expected[row][column][1] = "ff"
            # Added: standing sprite 3, a gid of the standing tileset, on an empty cell near the end.
            firstgid = next(int(t.get("firstgid")) for t in root.iter("tileset") if t.get("source") == "standing.tsx")
            row, column = 1000, 7
            self.assertEqual(expected[row][column][1], "ff")
            added = ElementTree.SubElement(objects, "object", id=root.get("nextobjectid"), gid=str(firstgid + 3),
                                           x=str((column + 1) * TILE_H), y=str((row + 1) * TILE_H),
                                           width="32", height="64")
            root.set("nextobjectid", str(int(added.get("id")) + 1))
            expected[row][column][1] = "03"

        folder = os.path.dirname(EXPORTED)
        edited = edit_tmx(EXPORTED, edit, os.path.join(folder, "edited.tmx"))
        resaved = resave(edited, os.path.join(folder, "edited-resaved.tmx"))
        self.assertEqual(map_text_of(resaved), unparse_text(expected))
        self.assertNotEqual(unparse_text(expected), GOLDEN)


def set_attribute(path, name, value):
    def change(root):
        node = root if path == "." else root.find(path)
        node.set(name, value)
    return change


def first_object(change):
    return lambda root: change(objects_layer(root)[0])


def add_layer(root):
    ElementTree.SubElement(root, "objectgroup", id="99", name="notes")


def ground_tile_in_objects(root):
    objects_layer(root)[0].set("gid", "1")  # gid 1 is ground code 0


def two_objects_on_one_cell(root):
    objects = objects_layer(root)
    second = ElementTree.SubElement(objects, "object", dict(objects[0].attrib))
    second.set("id", "99999")


def unknown_tileset(root):
    tilesets = list(root.iter("tileset"))
    last = int(tilesets[-1].get("firstgid"))
    new = ElementTree.Element("tileset", firstgid=str(last + 256), name="trees", tilewidth="32", tileheight="32",
                              tilecount="1", columns="0")
    root.insert(len(tilesets), new)
    objects_layer(root)[0].set("gid", str(last + 256))


def object_in_old_margin(root):
    old_margins(root)
    margin = next(g for g in root.iter("objectgroup") if g.get("name") == "margin")
    ElementTree.SubElement(margin, "object", dict(objects_layer(root)[0].attrib))


REFUSALS = [
    ("flipped tile", first_object(lambda o: o.set("gid", str(int(o.get("gid")) | 0x80000000))), "flipped"),
    ("unknown tileset", unknown_tileset, "unknown tileset 'trees'"),
    ("ground tile in the object layer", ground_tile_in_objects, "in the wrong layer"),
    ("object off its cell", first_object(lambda o: o.set("x", str(float(o.get("x")) + 3))), "not a cell's"),
    ("object outside the map", first_object(lambda o: o.set("y", str((ROWS + 1) * TILE_H))), "not a cell's"),
    ("two objects on one cell", two_objects_on_one_cell, "two objects on one cell"),
    ("15 columns", set_attribute(".", "width", "15"), "15 columns wide, not 16"),
    ("orthogonal", set_attribute(".", "orientation", "orthogonal"), "not an isometric map"),
    ("rotated object", first_object(lambda o: o.set("rotation", "90")), "rotated"),
    ("layer q47 does not know", add_layer, "'notes', which q47 does not know"),
    ("ground layer offset", set_attribute("layer", "offsetx", "8"), "'ground' is offset from the map"),
    ("tile in a margin layer", margin_data(NO_TILE[1:] + ["1"]), "a tile in a margin layer"),
    ("object in an old margin layer", object_in_old_margin, "an object in a margin layer"),
]


class Refusals(unittest.TestCase):
    def check_refused(self, tool_args, path, fragment):
        result = run_tool(tool_args)
        self.assertEqual(result.returncode, ERROR_STATUS, result.stderr)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("%s: %s: " % (os.path.basename(tool_args[0]), path)), lines[0])
        self.assertIn(fragment, lines[0])
        return result

    def test_each_fault_is_refused_with_one_line_naming_the_file(self):
        folder = os.path.dirname(EXPORTED)
        for name, change, fragment in REFUSALS:
            with self.subTest(name=name):
                bad = edit_tmx(EXPORTED, change, os.path.join(folder, "bad.tmx"))
                result = self.check_refused([MAP_TOOL, "--map", bad], bad, fragment)
                self.assertEqual(result.stdout, b"")

    def test_malformed_xml_is_refused_by_both_tools(self):
        with open(EXPORTED, "rb") as f:
            text = f.read()
        bad = os.path.join(os.path.dirname(EXPORTED), "cut.tmx")
        with open(bad, "wb") as f:
            f.write(text[:len(text) // 2])
        self.check_refused([MAP_TOOL, "--map", bad], bad, "malformed XML")
        out = os.path.join(WORK, "never.png")
        self.check_refused([RENDER_TOOL, "--map", bad, "--data", DATA_DIR, "--out", out], bad, "malformed XML")
        self.assertFalse(os.path.exists(out))

    def test_a_missing_external_tileset_is_refused(self):
        folder = tempfile.mkdtemp(dir=WORK)
        shutil.copy(EXPORTED, folder)
        bad = os.path.join(folder, "map.tmx")
        self.check_refused([MAP_TOOL, "--map", bad], bad, "cannot read its tileset")

    def test_a_tmx_folder_that_cannot_be_made_is_refused(self):
        blocker = os.path.join(WORK, "a-file")
        with open(blocker, "w") as f:
            f.write("x")
        result = run_tool([MAP_TOOL, "--seed", "1", "--tmx", os.path.join(blocker, "sub"), "--data", DATA_DIR])
        self.assertEqual(result.returncode, ERROR_STATUS)
        self.assertEqual(result.stdout, b"")
        self.assertIn(b"cannot make the folder", result.stderr)


if __name__ == "__main__":
    unittest.main()
