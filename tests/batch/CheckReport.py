#!/usr/bin/env python3
"""Opens the report of quadwise-batch in headless Chromium, as a reader would.

The C++ tests read index.html as text; only a browser shows whether the
page really draws each file's pictures from the data it names, and draws
them right (both sides of a stored face alike, the backs of written faces
striped, holes and crowded edges marked), whether the page stays usable
offline, and whether its controls work: the summary's filters, the search
box, sorting by a column and the 3D view, and names that hold markup
showing as text.

Usage: CheckReport.py QUADWISE_BATCH SOURCE_DIR SCRATCH_DIR

Exit status 0 when every check holds, 1 otherwise. When selenium, Chromium or
chromedriver is missing, prints "QUADWISE_SKIP: <why>" and exits 0, unless
QUADWISE_CI is set: a CI machine is meant to have them, so there it fails.
"""

import glob
import json
import os
import shutil
import signal
import struct
import subprocess
import sys

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
OVERALL_SECONDS = 90   # ctest stops the test at 120; fail with a reason first
BATCH_SECONDS = 30
PAGE_LOAD_SECONDS = 20
QUIT_SECONDS = 15
# Scrolling that has shown no more rows for this long shows no more.
STALL_SECONDS = 3
# Fewer non-background pixels than this in a 160 x 120 picture of an object
# framed to fit it: the picture is empty, or all but.
SUBSTANTIAL_PIXELS = 500
# With the other objects, more than the page's first screenful of rows (200).
SHELF_OBJECTS = 200


class CheckFailed(Exception):
    pass


class Timeout(Exception):
    pass


def on_alarm(signum, frame):
    raise Timeout("no result after %d s" % OVERALL_SECONDS)


def skip_or_fail(why):
    if "QUADWISE_CI" in os.environ:
        print("CheckReport: FAILED: %s (QUADWISE_CI is set, so the browser check may not be skipped)"
              % why)
        sys.exit(1)
    print("QUADWISE_SKIP: %s" % why)
    sys.exit(0)


# A file and an object whose names hold markup: the page must show them as text.
MARKUP_FILE = 'a<b>&"q\'<script>x.iob'
# A file named as an escaped character: its ampersand must be escaped in turn,
# or the page shows "x<y.iob".
ENTITY_FILE = "x&lt;y.iob"
MARKUP_OBJECT = '<script>x</script>&"\'>'
# Objects named as an Amiga wrote them, in Latin-1 (letters, signs, control
# bytes, the C1 range, the last byte, an empty name), and the characters the
# page must show for each: the table of the format tests.
LATIN1_FILE = "latin1.iob"
LATIN1_NAMES = [
    ("Nut 2", "Nut 2"),
    ("W\xfcrfel Gr\xf6\xdfe", "W\u00fcrfel Gr\u00f6\u00dfe"),
    ("\xc9t\xe9 \xc5r\xf8 \xc6\xe6", "\u00c9t\u00e9 \u00c5r\u00f8 \u00c6\u00e6"),
    ("\xa9\xb0\xbd\xd7 \xa0nbsp", "\u00a9\u00b0\u00bd\u00d7 \u00a0nbsp"),
    ("y\xff", "y\u00ff"),
    ("a\x01b\tc\nd\x1b\x7f", "a\u2401b\u2409c\u240ad\u241b\u2421"),
    ("x\x80\x9by", "x\ufffd\ufffdy"),
    ("", "Default"),
]
LATIN1_SHOWN = [shown for _, shown in LATIN1_NAMES]


def chunk(chunk_id, body):
    padded = body + (b"\0" if len(body) % 2 else b"")
    return chunk_id + struct.pack(">I", len(body)) + padded


def tddd(name, points, triangles):
    """A TDDD file of one object, its edges derived from the triangles."""
    return tddd_objects([name], points, triangles)


def tddd_objects(names, points, triangles, extra=b""):
    """A TDDD file of one top-level object per name, all of the same shape."""
    edges, faces = [], []
    for triangle in triangles:
        face = []
        for k in range(3):
            pair = (triangle[k], triangle[(k + 1) % 3])
            key = tuple(sorted(pair))
            if key not in edges:
                edges.append(key)
            face.append(edges.index(key))
        faces.append(face)
    return tddd_shape(names, points, edges, faces, extra)


def fract(value):
    return struct.pack(">i", int(round(value * 65536)))


def painted_wall(name, picture, size):
    """A TDDD file of a flat wall of size (width, height) in the file's a-c
    plane, painted by a colour brush of picture (an Amiga path) spanning it:
    a BRS4 of type 0, no flags, its frame the world's, sized to the wall."""
    width, height = size
    frame = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1), (width, 1, height)]
    brush = (struct.pack(">HH", 0, 0) + b"".join(fract(a) + fract(b) + fract(c)
                                                  for a, b, c in frame)
             + struct.pack(">HH", 0, 0) + b"\0" * 36
             + bytes([len(picture)]) + picture.encode("latin-1"))
    points = [(0, 0, 0), (width, 0, 0), (width, 0, height), (0, 0, height)]
    return tddd_objects([name], points, [(0, 1, 2), (0, 2, 3)], chunk(b"BRS4", brush))


def tddd_shape(names, points, edges, faces, extra=b""):
    """A TDDD file of one top-level object per name, its edges and faces as
    given: faces name edges, not points; extra chunks after them."""
    shape = (
        chunk(b"PNTS", struct.pack(">H", len(points))
                + b"".join(fract(a) + fract(b) + fract(c) for a, b, c in points))
        + chunk(b"EDGE", struct.pack(">H", len(edges))
                + b"".join(struct.pack(">HH", *edge) for edge in edges))
        + chunk(b"FACE", struct.pack(">H", len(faces))
                + b"".join(struct.pack(">HHH", *face) for face in faces))
        + extra)
    body = b"TDDD" + b"".join(
        chunk(b"OBJ ", chunk(b"DESC", chunk(b"NAME", name.encode("latin-1") + b"\0") + shape)
              + chunk(b"TOBJ", b""))
        for name in names)
    return b"FORM" + struct.pack(">I", len(body)) + body


# A unit cube as twelve triangles, two to a side; the first two close its top.
CUBE_POINTS = [(x, y, z) for z in (0, 1) for y in (0, 1) for x in (0, 1)]
CUBE_TRIANGLES = [(4, 5, 7), (4, 7, 6), (0, 2, 3), (0, 3, 1), (0, 1, 5), (0, 5, 4),
                  (2, 6, 7), (2, 7, 3), (0, 4, 6), (0, 6, 2), (1, 3, 7), (1, 7, 5)]


def build_library(source_dir, library):
    """The examples, a damaged object, an object without extension in a
    subfolder, a tetrahedron whose file and object names hold markup, a cube
    whose file name is an HTML entity, one named in Latin-1, an ambiguous fan,
    a cube with a hole, an object a stage stops on and a text file. Returns
    the relative names of the objects that must convert, and the objects
    that must fail each with the pictures its row must have: what was loaded
    can still be drawn as stored."""
    os.makedirs(os.path.join(library, "nested"))
    converting = []
    for example in sorted(glob.glob(os.path.join(source_dir, "examples", "*.iob"))):
        shutil.copyfile(example, os.path.join(library, os.path.basename(example)))
        converting.append(os.path.basename(example))
    if not converting:
        raise CheckFailed("no examples/*.iob in %s" % source_dir)
    # The globe's brush picture, where the globe looks for it.
    shutil.copytree(os.path.join(source_dir, "examples", "Brushes"),
                    os.path.join(library, "Brushes"))

    # Still a FORM TDDD in its first 12 bytes, so it is an object, but it
    # ends inside its point table.
    with open(os.path.join(source_dir, "examples", "cube.iob"), "rb") as cube:
        head = cube.read(100)
    with open(os.path.join(library, "damaged.iob"), "wb") as damaged:
        damaged.write(head)

    shutil.copyfile(os.path.join(source_dir, "examples", "sheet.iob"),
                    os.path.join(library, "nested", "sheet"))
    converting.append("nested/sheet")

    tetrahedron = tddd(MARKUP_OBJECT, [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)],
                       [(0, 2, 1), (0, 1, 3), (0, 3, 2), (1, 2, 3)])
    with open(os.path.join(library, MARKUP_FILE), "wb") as markup:
        markup.write(tetrahedron)
    converting.append(MARKUP_FILE)
    shutil.copyfile(os.path.join(source_dir, "examples", "cube.iob"),
                    os.path.join(library, ENTITY_FILE))
    converting.append(ENTITY_FILE)
    named = tddd_objects([name for name, _ in LATIN1_NAMES],
                         [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)],
                         [(0, 2, 1), (0, 1, 3), (0, 3, 2), (1, 2, 3)])
    with open(os.path.join(library, LATIN1_FILE), "wb") as latin1:
        latin1.write(named)
    converting.append(LATIN1_FILE)
    # Three triangles on one edge.
    fan = tddd("Fan", [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1), (0, -1, 0)],
               [(0, 1, 2), (0, 1, 3), (0, 1, 4)])
    with open(os.path.join(library, "fan.iob"), "wb") as ambiguous:
        ambiguous.write(fan)
    converting.append("fan.iob")
    # A cube with a triangle of its top missing: the sides of a hole to
    # mark, and through it the insides of the other sides.
    holed = tddd("Holed", CUBE_POINTS, CUBE_TRIANGLES[1:])
    with open(os.path.join(library, "holed.iob"), "wb") as hole:
        hole.write(holed)
    converting.append("holed.iob")
    # Loads, but its second face runs along an edge from a point to itself:
    # aligning the normals stops on it.
    pinched = tddd_shape(["Pinch"], [(0, 0, 0), (1, 0, 0), (0, 1, 0)],
                         [(0, 1), (1, 2), (2, 0), (1, 1), (1, 0)], [(0, 1, 2), (0, 3, 4)])
    with open(os.path.join(library, "pinched.iob"), "wb") as stopped:
        stopped.write(pinched)

    # More objects than the page shows at first, for the rows and pictures
    # that come as the reader scrolls.
    os.makedirs(os.path.join(library, "shelf"))
    for number in range(SHELF_OBJECTS):
        name = "shelf/part%03d.iob" % number
        with open(os.path.join(library, name), "wb") as part:
            part.write(tddd("Part %d" % number, [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)],
                            [(0, 2, 1), (0, 1, 3), (0, 3, 2), (1, 2, 3)]))
        converting.append(name)

    # An open wall painted with the globe's picture, its front facing away
    # from where the pictures look from at first: they look at its front.
    with open(os.path.join(library, "wall.iob"), "wb") as wall:
        wall.write(painted_wall("Wall", "Work:Brushes/World.iff", (4, 2)))
    converting.append("wall.iob")

    with open(os.path.join(library, "notes.txt"), "w") as notes:
        notes.write("Not an object; the batch skips it.\n")
    return converting, {"damaged.iob": [], "pinched.iob": ["before"]}


def run_batch(batch, library, out, results):
    command = [batch, "-j", "2", library, "-o", out, "--json", results]
    # A session of its own: when the batch hangs, its workers go with it.
    run = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           start_new_session=True)
    try:
        output, errors = run.communicate(timeout=BATCH_SECONDS)
    except BaseException:
        os.killpg(run.pid, signal.SIGKILL)
        run.wait()
        raise
    if run.returncode != 1:
        raise CheckFailed(
            "%s exited with %d, expected 1 for the objects that fail\n"
            "--- standard output\n%s--- standard error\n%s"
            % (" ".join(command), run.returncode,
               output.decode(errors="replace"), errors.decode(errors="replace")))


def load_selenium():
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        from selenium.common.exceptions import WebDriverException
    except ImportError as error:
        skip_or_fail("selenium is not importable by %s (%s); install python3-selenium"
                     % (sys.executable, error))
    for program, package in ((CHROMIUM, "chromium"), (CHROMEDRIVER, "chromium-driver")):
        if not os.access(program, os.X_OK):
            skip_or_fail("%s not found (Debian package %s)" % (program, package))
    return webdriver, Service, WebDriverException


def stop_service(service):
    """Ends chromedriver and the browser it started when quit() could not."""
    process = getattr(service, "process", None)
    if process is not None and process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


# A page function: the colours of a canvas that 2D drawing holds. "filled"
# counts the pixels drawn other than the background, the pictures' #dce6f2;
# the back of a face is orange and yellow stripes, flat, unlit; the sides of
# holes are pure red and edges of three faces or more pure magenta (the
# pictures are not antialiased); green well above red and blue is only a
# brush picture's land.
COUNT_COLOURS = """
    function countColours(canvas) {
        const pixels = canvas.getContext('2d')
            .getImageData(0, 0, canvas.width, canvas.height).data;
        const near = (i, r, g, b, by) => Math.abs(pixels[i] - r) <= by &&
            Math.abs(pixels[i + 1] - g) <= by && Math.abs(pixels[i + 2] - b) <= by;
        const counts = {drawn: canvas.dataset.drawn,
                        filled: 0, stripes: 0, innerStripes: 0, red: 0, magenta: 0, green: 0};
        // A pixel nothing was drawn on is clear, not the background.
        const background = (i) => pixels[i + 3] === 0 || near(i, 220, 230, 242, 2);
        const row = 4 * canvas.width;
        for (let i = 0; i < pixels.length; i += 4) {
            const [r, g, b] = [pixels[i], pixels[i + 1], pixels[i + 2]];
            counts.filled += !background(i);
            if (near(i, 240, 71, 36, 10) || near(i, 250, 204, 0, 10)) {
                counts.stripes += 1;
                // On the outline a pixel may go to the back of an edge
                // rather than to its front; within it, a back shows through.
                const x = (i / 4) % canvas.width;
                counts.innerStripes += x > 0 && x < canvas.width - 1 && i >= row &&
                    i < pixels.length - row && ![i - 4, i + 4, i - row, i + row].some(background);
            }
            counts.red += r >= 250 && g <= 5 && b <= 5;
            counts.magenta += r >= 250 && g <= 5 && b >= 250;
            counts.green += g > r + 30 && g > b + 30;
        }
        return counts;
    }
"""


# A page function: scrolls as a reader does to see more rows, to the end of
# the table and, while more are to come, back to the top and down again. The
# page adds rows as its "more" line comes into view; a line shown again while
# it still counts as in view would not come into view anew.
SCROLL = """
    let scrolledDown = false;
    function scroll() {
        scrolledDown = !scrolledDown || document.getElementById('more').hidden;
        window.scrollTo(0, scrolledDown ? document.body.scrollHeight : 0);
    }
"""


def visible_rows(driver):
    """The rows shown once the end of the table has been scrolled to until
    no more come."""
    return driver.execute_async_script(SCROLL + """
        const done = arguments[arguments.length - 1];
        const shown = () => Array.from(document.querySelectorAll('#files tbody tr'))
            .filter(row => !row.hidden).map(row => row.dataset.path);
        // Given up on when scrolling has brought no row for a while.
        let count = -1, since = 0;
        const poll = () => {
            scroll();
            const now = shown().length;
            if (now !== count) [count, since] = [now, performance.now()];
            if (!document.getElementById('more').hidden &&
                performance.now() - since < arguments[0]) {
                setTimeout(poll, 50);
                return;
            }
            done(shown());
        };
        poll();""", STALL_SECONDS * 1000)


def open_view(driver, path):
    """Opens the 3D view of the row of path; what the panel then shows."""
    driver.execute_script("""
        const row = Array.from(document.querySelectorAll('#files tbody tr'))
            .find(row => row.dataset.path === arguments[0]);
        row.querySelector('button[data-view]').click();""", path)
    driver.set_script_timeout(PAGE_LOAD_SECONDS)
    return driver.execute_async_script(COUNT_COLOURS + """
        const done = arguments[arguments.length - 1];
        const viewer = document.getElementById('viewer');
        const wait = () => {
            const message = document.getElementById('viewer-message').textContent;
            if (viewer.dataset.drawn !== 'yes' && message === '') {
                setTimeout(wait, 50);
                return;
            }
            // The canvas, copied into a 2D one to count its colours.
            const canvas = viewer.querySelector('canvas');
            let colours = 0, greens = 0;
            if (canvas) {
                const copy = document.createElement('canvas');
                copy.width = canvas.width;
                copy.height = canvas.height;
                const context = copy.getContext('2d');
                context.drawImage(canvas, 0, 0);
                const pixels = context.getImageData(0, 0, copy.width, copy.height).data;
                const seen = new Set();
                for (let i = 0; i < pixels.length; i += 4) {
                    seen.add((pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2]);
                    // Green well above red and blue: only a picture's land.
                    greens += pixels[i + 1] > pixels[i] + 30 && pixels[i + 1] > pixels[i + 2] + 30;
                }
                colours = seen.size;
            }
            const result = {
                drawn: viewer.dataset.drawn,
                message: message,
                title: document.getElementById('viewer-title').textContent,
                objects: Array.from(document.querySelectorAll('#viewer-objects li'),
                                    item => item.textContent),
                colours: colours,
                greens: greens,
                scripts: viewer.querySelectorAll('script').length,
                before: countColours(document.getElementById('viewer-before')),
            };
            document.getElementById('viewer-close').click();
            done(result);
        };
        wait();""")


def use_controls(driver):
    """Every filter, a few searches, sorting by a column, and the 3D views."""
    seen = {"filters": {}, "searches": {}}
    buttons = driver.execute_script("""
        return Array.from(document.querySelectorAll('#summary button[data-filter]'),
                          button => button.dataset.filter);""")
    for value in buttons:
        if value == "all":
            continue
        driver.execute_script("""
            document.querySelector('#summary button[data-filter="' + arguments[0] + '"]').click();""",
                              value)
        seen["filters"][value] = visible_rows(driver)
        # A second click shows every row again.
        driver.execute_script("""
            document.querySelector('#summary button[data-filter="' + arguments[0] + '"]').click();""",
                              value)
    seen["unfiltered"] = visible_rows(driver)
    search = driver.find_element("id", "search")
    for words in ("wheel", "NESTED", "<script>", "w\u00fcrfel", "no such name"):
        search.clear()
        search.send_keys(words)
        seen["searches"][words] = visible_rows(driver)
    search.clear()
    search.send_keys(" ")
    search.clear()
    driver.execute_script("document.getElementById('search').dispatchEvent(new Event('input'));")
    for order in ("ascending", "descending"):
        driver.execute_script("document.querySelector('th[data-sort=\"points\"]').click();")
        seen["sorted " + order] = visible_rows(driver)
    seen["views"] = {path: open_view(driver, path)
                     for path in ("car.iob", "globe.iob", MARKUP_FILE, LATIN1_FILE)}
    seen["markup elements"] = driver.execute_script(
        "return document.querySelectorAll('#files tbody script, #files tbody b').length;")
    return seen


def read_pictures(driver):
    """Waits until the page has drawn the pictures of the rows in view, then
    scrolls down a screen at a time, as a reader does, until it shows every
    row and has drawn theirs too; what was drawn at first, and each
    picture's colours."""
    return driver.execute_async_script(COUNT_COLOURS + """
        const done = arguments[arguments.length - 1];
        const until = performance.now() + arguments[0];
        const rows = Array.from(document.querySelectorAll('tr.object'));
        const drawn = (row) => Array.from(row.querySelectorAll('canvas'))
            .every(canvas => canvas.dataset.drawn === 'yes');
        const inView = (row) => {
            const box = row.getBoundingClientRect();
            return !row.hidden && box.bottom > 0 && box.top < window.innerHeight;
        };
        const settled = () => document.body.dataset.pictures === 'drawn' &&
            rows.filter(inView).every(drawn);
        const failed = () => document.body.dataset.picturesMessage !== undefined;
        const atEnd = () => window.scrollY + window.innerHeight >=
            document.documentElement.scrollHeight - 2 && document.getElementById('more').hidden;
        const finished = () => atEnd() && settled() && rows.every(row => !row.hidden && drawn(row));
        const first = () => {
            // Rows past the screenful below the view wait to be scrolled to.
            const far = (row) => row.getBoundingClientRect().top > 2 * window.innerHeight;
            return {
                settled: settled(),
                inView: rows.filter(inView).length,
                shown: rows.filter(row => !row.hidden).length,
                atOnce: Number(document.getElementById('files').dataset.rowsAtOnce),
                drawnFar: rows.filter(row => !row.hidden && far(row) &&
                    row.querySelector('canvas[data-drawn]')).map(row => row.dataset.path),
                drawnHidden: rows.filter(row => row.hidden &&
                    row.querySelector('canvas[data-drawn]')).map(row => row.dataset.path),
            };
        };
        let start = null;
        const poll = () => {
            if (start === null && (settled() || failed() || performance.now() >= until)) {
                start = first();
            }
            if (start !== null && settled()) window.scrollBy(0, window.innerHeight);
            if (start === null || !(finished() || failed() || performance.now() >= until)) {
                setTimeout(poll, 50);
                return;
            }
            done({
                first: start,
                finished: finished(),
                state: document.body.dataset.pictures,
                message: failed() ? document.body.dataset.picturesMessage : null,
                rows: rows.map(row => ({
                    name: row.dataset.path,
                    hidden: row.hidden,
                    view: row.dataset.view === undefined ? null : row.dataset.view,
                    canvases: Object.fromEntries(Array.from(row.querySelectorAll('canvas'),
                        canvas => [canvas.className, countColours(canvas)])),
                })),
            });
        };
        poll();""", (PAGE_LOAD_SECONDS - 2) * 1000)


def pictures_without_webgl(driver):
    """What the page says when the browser cannot draw: its message, shown
    or not, once it has tried."""
    return driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const until = performance.now() + arguments[0];
        const said = document.getElementById('pictures-message');
        const wait = () => {
            if ((said === null || said.hidden) && performance.now() < until) {
                setTimeout(wait, 50);
                return;
            }
            done({shown: said !== null && !said.hidden,
                  text: said === null ? null : said.textContent,
                  drawn: document.querySelectorAll('canvas[data-drawn]').length});
        };
        wait();""", (PAGE_LOAD_SECONDS - 2) * 1000)


def view_page(webdriver, Service, page, webgl=True):
    """What the browser saw: rows, pictures, console and resources; or,
    without webgl, only what the page says of its pictures."""
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    drawing = (("--use-gl=angle", "--use-angle=swiftshader") if webgl else
               ("--disable-3d-apis",))
    for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage",
                     "--window-size=1400,1000") + drawing:
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    # A session of its own, so that a stuck driver and its browser can be
    # ended together.
    service = Service(CHROMEDRIVER, popen_kw={"start_new_session": True})
    driver = None
    try:
        driver = webdriver.Chrome(service=service, options=options)
        driver.set_page_load_timeout(PAGE_LOAD_SECONDS)
        driver.set_script_timeout(PAGE_LOAD_SECONDS)
        driver.get("file://" + page)
        if not webgl:
            return pictures_without_webgl(driver)
        return {
            "pictures": read_pictures(driver),
            "rows": driver.execute_script("""
                return Array.from(document.querySelectorAll('tr.object'), row => ({
                    name: row.dataset.path,
                    firstCell: row.cells[0].textContent,
                    status: row.cells[1].className,
                    text: row.textContent}));"""),
            "controls": use_controls(driver),
            "links": driver.execute_script("""
                const found = [];
                for (const element of document.querySelectorAll('[src], [href]'))
                    for (const name of ['src', 'href'])
                        if (element.hasAttribute(name))
                            found.push({tag: element.tagName.toLowerCase(), name: name,
                                        value: element.getAttribute(name)});
                return found;"""),
            "resources": driver.execute_script(
                "return performance.getEntriesByType('resource').map(entry => entry.name);"),
            "log": driver.get_log("browser"),
        }
    finally:
        signal.alarm(QUIT_SECONDS)
        try:
            if driver is not None:
                driver.quit()
        except Exception:
            pass
        finally:
            signal.alarm(0)
            stop_service(service)


def differences(got, expected):
    """What a list of row names lacks and has besides, a few of each."""
    missing = sorted(set(expected) - set(got))
    extra = sorted(set(got) - set(expected))
    few = lambda names: "%s%s" % (names[:5], " and %d more" % (len(names) - 5)
                                  if len(names) > 5 else "")
    return "%d rows, expected %d; missing %s, besides %s" % (len(got), len(expected),
                                                            few(missing), few(extra))


def check_controls(controls, results):
    """The page's controls against the batch's own JSON results."""
    problems = []
    files = [entry for entry in results["files"] if entry["status"] != "skipped"]
    every = sorted(entry["relative"] for entry in files)
    classes = {"closed volume": "closed", "open surface": "open", "ambiguous": "ambiguous"}
    wanted = {
        "status:converted": [e for e in files if e["status"] == "converted"],
        "status:failed": [e for e in files if e["status"] == "failed"],
        "flag:flipped": [e for e in files if (e.get("flippedFaces") or 0) > 0],
        "flag:left-out": [e for e in files if e.get("leftOut")],
        "flag:holes": [e for e in files if (e.get("holeEdges") or 0) > 0],
        "flag:crowded": [e for e in files if (e.get("crowdedEdges") or 0) > 0],
    }
    for name, key in classes.items():
        wanted["class:" + key] = [e for e in files if e.get("classification") == name]
    for value, entries in wanted.items():
        expected = sorted(entry["relative"] for entry in entries)
        got = sorted(controls["filters"].get(value, []))
        if value not in controls["filters"]:
            problems.append("no summary control for %s" % value)
        elif got != expected:
            problems.append("filter %s shows %s" % (value, differences(got, expected)))
    for value in ("status:failed", "class:open", "class:ambiguous", "flag:flipped",
                  "flag:holes", "flag:crowded"):
        if not wanted[value]:
            problems.append("the fixture library has no file for %s" % value)
    if sorted(controls["unfiltered"]) != every:
        problems.append("after the filters, not every row is shown: %s"
                        % differences(controls["unfiltered"], every))
    searches = {"wheel": ["car.iob"], "NESTED": ["nested/sheet"], "<script>": [MARKUP_FILE],
                "w\u00fcrfel": [LATIN1_FILE], "no such name": []}
    for words, expected in searches.items():
        got = sorted(controls["searches"][words])
        if got != sorted(expected):
            problems.append("search %r shows %s, expected %s" % (words, got, expected))
    by_points = sorted(files, key=lambda e: (-1 if e.get("pointsOut") is None else e["pointsOut"]))
    points = {e["relative"]: (-1 if e.get("pointsOut") is None else e["pointsOut"]) for e in files}
    for order, reverse in (("ascending", False), ("descending", True)):
        unknown = [path for path in controls["sorted " + order] if path not in points]
        if unknown:
            problems.append("rows name %s, which the JSON results do not hold" % unknown)
            continue
        got = [points[path] for path in controls["sorted " + order]]
        if len(got) != len(by_points):
            problems.append("sorted %s by points shows %d rows, expected %d"
                            % (order, len(got), len(by_points)))
        elif got != sorted(got, reverse=reverse):
            at = next(k for k in range(1, len(got)) if (got[k] < got[k - 1]) != reverse
                      and got[k] != got[k - 1])
            problems.append("sorted %s by points gives %s at rows %d and %d"
                            % (order, got[at - 1:at + 1], at, at + 1))
    car = controls["views"]["car.iob"]
    if car["drawn"] != "yes" or car["message"]:
        problems.append("the 3D view of car.iob was not drawn: %r" % car["message"])
    elif car["colours"] < 3:
        problems.append("the 3D view of car.iob is %d flat colours" % car["colours"])
    if car["before"]["filled"] < SUBSTANTIAL_PIXELS:
        problems.append("the 3D view's before picture of car.iob has %d pixels drawn"
                        % car["before"]["filled"])
    if car["objects"] != ["Body", "Cabin", "Wheel", "Wheel", "Wheel", "Wheel"]:
        problems.append("the 3D view of car.iob lists %s" % car["objects"])
    globe = controls["views"]["globe.iob"]
    if globe["drawn"] != "yes" or globe["message"]:
        problems.append("the 3D view of globe.iob was not drawn: %r" % globe["message"])
    elif globe["greens"] < 100:
        # Its surface is blue; the brush's picture brings the land.
        problems.append("the 3D view of globe.iob shows no picture (%d green pixels)"
                        % globe["greens"])
    markup = controls["views"][MARKUP_FILE]
    if markup["title"] != MARKUP_FILE or markup["objects"] != [MARKUP_OBJECT] or markup["scripts"]:
        problems.append("the 3D view shows the names that hold markup as %r, %r (%d scripts)"
                        % (markup["title"], markup["objects"], markup["scripts"]))
    latin1 = controls["views"][LATIN1_FILE]
    if latin1["objects"] != LATIN1_SHOWN:
        problems.append("the 3D view shows the Latin-1 names as %r, expected %r"
                        % (latin1["objects"], LATIN1_SHOWN))
    if controls["markup elements"]:
        problems.append("names in the table became %d elements" % controls["markup elements"])
    return problems


def check_pictures(pictures, converting, failing, results):
    """The rows' pictures against what the JSON results say of each file."""
    problems = []
    if pictures["message"] is not None:
        problems.append("the page could not draw its pictures: %s" % pictures["message"])
    elif not pictures["finished"]:
        problems.append("after %d s the pictures are %r, and not every shown row's are drawn"
                        % (PAGE_LOAD_SECONDS - 2, pictures["state"]))
    first = pictures["first"]
    # Only the rows in view and about them are drawn: a library of thousands
    # of files is not drawn all at once.
    if not first["settled"]:
        problems.append("the pictures of the %d rows in view were not all drawn"
                        % first["inView"])
    if first["inView"] == 0:
        problems.append("no row was in view when the page had loaded")
    if first["shown"] != min(first["atOnce"], len(pictures["rows"])):
        problems.append("%d rows shown before scrolling, expected the first %d"
                        % (first["shown"], first["atOnce"]))
    if first["drawnFar"]:
        problems.append("pictures of rows far below the view were drawn before scrolling: %s"
                        % first["drawnFar"][:5])
    if first["drawnHidden"]:
        problems.append("pictures of rows not shown yet were drawn: %s" % first["drawnHidden"])
    if len(pictures["rows"]) <= first["atOnce"]:
        problems.append("the fixture library has no more than %d objects: no row waits for "
                        "scrolling" % first["atOnce"])
    entries = {entry["relative"]: entry for entry in results["files"]}
    wanted = {name: ["after", "before"] for name in converting}
    wanted.update({name: sorted(kinds) for name, kinds in failing.items()})
    for row in pictures["rows"]:
        name, canvases = row["name"], row["canvases"]
        if row["hidden"]:
            problems.append("row of %s is still hidden after scrolling to the end" % name)
        if sorted(canvases) != wanted.get(name, []):
            problems.append("row of %s has pictures %s, expected %s"
                            % (name, sorted(canvases), wanted.get(name, [])))
        if (row["view"] is None) != (not wanted.get(name)):
            problems.append("row of %s has data-view %r, expected %s"
                            % (name, row["view"], "one" if wanted.get(name) else "none"))
        entry = entries.get(name, {})
        for kind, counts in sorted(canvases.items()):
            picture = "the %s picture of %s" % (kind, name)
            if counts["drawn"] != "yes":
                problems.append("%s was not drawn" % picture)
                continue
            if counts["filled"] < SUBSTANTIAL_PIXELS:
                problems.append("%s has %d pixels drawn, expected %d or more"
                                % (picture, counts["filled"], SUBSTANTIAL_PIXELS))
            # Lines only where the conversion found holes or crowded edges.
            for colour, field in (("red", "holeEdges"), ("magenta", "crowdedEdges")):
                if (counts[colour] > 0) != ((entry.get(field) or 0) > 0):
                    problems.append("%s has %d %s pixels; the JSON results give %s %s"
                                    % (picture, counts[colour], colour, field,
                                       entry.get(field)))
        before, after = canvases.get("before"), canvases.get("after")
        if before and before["stripes"]:
            # A stored face has no front or back yet.
            problems.append("the before picture of %s has %d striped pixels"
                            % (name, before["stripes"]))
        if before and after and abs(before["filled"] - after["filled"]) > before["filled"] // 50:
            problems.append("the before and after pictures of %s cover %d and %d pixels: "
                            "not the same shape framed alike"
                            % (name, before["filled"], after["filled"]))
        if (after and entry.get("classification") == "closed volume"
                and (entry.get("holeEdges") or 0) == 0 and after["innerStripes"]):
            problems.append("the after picture of %s, a closed volume, shows %d striped pixels "
                            "within its outline" % (name, after["innerStripes"]))
    by_name = {row["name"]: row["canvases"] for row in pictures["rows"]}
    cube = by_name.get("cube.iob", {}).get("after")
    if cube and cube["stripes"]:
        problems.append("the after picture of cube.iob has %d striped pixels" % cube["stripes"])
    globe = by_name.get("globe.iob", {}).get("after")
    if globe and globe["green"] < 100:
        # Its surface is blue; the brush's picture brings the land.
        problems.append("the after picture of globe.iob shows no picture (%d green pixels)"
                        % globe["green"])
    wall = by_name.get("wall.iob", {}).get("after")
    if wall and (wall["green"] < 100 or wall["stripes"] > wall["filled"] // 10):
        # An open surface is pictured from the side its faces face.
        problems.append("the after picture of wall.iob shows %d green and %d striped pixels of "
                        "%d: not its painted front" % (wall["green"], wall["stripes"],
                                                       wall["filled"]))
    holed = by_name.get("holed.iob", {}).get("after")
    if holed and not 0 < holed["innerStripes"] < holed["filled"] // 2:
        # The insides of the other sides, through the hole in its top.
        problems.append("the after picture of holed.iob has %d of %d pixels striped within its "
                        "outline, expected a few: its insides through its hole"
                        % (holed["innerStripes"], holed["filled"]))
    return problems


def check(seen, converting, failing, results, report_folder):
    problems = check_controls(seen["controls"], results)
    rows = seen["rows"]
    expected_names = sorted(converting + list(failing))
    names = sorted(row["name"] for row in rows)
    if len(rows) != len(expected_names):
        problems.append("%d tr.object rows, expected %d (one per TDDD object): %s"
                        % (len(rows), len(expected_names), differences(names, expected_names)))
    elif names != expected_names:
        problems.append("rows name other files: %s" % differences(names, expected_names))

    converted = 0
    for row in rows:
        if row["name"] in failing:
            if "failed" not in row["status"].split() or "failed" not in row["text"]:
                problems.append("row of %s does not show \"failed\": %r"
                                % (row["name"], row["text"]))
        elif row["status"] == "converted":
            converted += 1
        else:
            problems.append("row of %s is %r, expected converted: %r"
                            % (row["name"], row["status"], row["text"]))
    if converted != len(converting):
        problems.append("%d rows converted, expected %d" % (converted, len(converting)))

    problems += check_pictures(seen["pictures"], converting, failing, results)
    views = seen["controls"]["views"]
    by_name = {row["name"]: row for row in seen["pictures"]["rows"]}
    for path, view in views.items():
        # The same picture, drawn again for the view.
        row_before = by_name.get(path, {}).get("canvases", {}).get("before")
        if row_before is not None and view["before"]["filled"] != row_before["filled"]:
            problems.append("the 3D view's before picture of %s has %d pixels drawn, its row's %d"
                            % (path, view["before"]["filled"], row_before["filled"]))

    for entry in seen["log"]:
        if entry.get("level") == "SEVERE":
            problems.append("browser console: SEVERE: %s" % entry.get("message"))

    for link in seen["links"]:
        if link["value"].strip().lower().startswith(("http:", "https:", "//")):
            problems.append("remote reference: <%s %s=\"%s\">"
                            % (link["tag"], link["name"], link["value"]))
    for resource in seen["resources"]:
        if not resource.startswith("file://" + report_folder + "/"):
            problems.append("page fetched %s, outside the report folder" % resource)
    for row in rows:
        if not row["firstCell"].startswith(row["name"]):
            problems.append("row of %r shows %r" % (row["name"], row["firstCell"]))
        if row["name"] == LATIN1_FILE and row["firstCell"] != LATIN1_FILE + ", ".join(LATIN1_SHOWN):
            problems.append("row of %s names its objects as %r, expected %r"
                            % (LATIN1_FILE, row["firstCell"][len(LATIN1_FILE):],
                               ", ".join(LATIN1_SHOWN)))
    return problems, converted


def main(arguments):
    if len(arguments) != 3:
        print("usage: CheckReport.py QUADWISE_BATCH SOURCE_DIR SCRATCH_DIR")
        return 1
    batch, source_dir, scratch = (os.path.abspath(argument) for argument in arguments)
    webdriver, Service, WebDriverException = load_selenium()

    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(OVERALL_SECONDS)
    try:
        library = os.path.join(scratch, "library")
        out = os.path.join(scratch, "out")
        for leftover in (library, out):
            shutil.rmtree(leftover, ignore_errors=True)
        converting, failing = build_library(source_dir, library)
        results_path = os.path.join(scratch, "results.json")
        try:
            run_batch(batch, library, out, results_path)
        except subprocess.TimeoutExpired:
            raise CheckFailed("quadwise-batch did not finish within %d s" % BATCH_SECONDS)
        page = os.path.join(out, "report", "index.html")
        if not os.path.isfile(page):
            raise CheckFailed("%s was not written" % page)
        seen = view_page(webdriver, Service, page)
        with open(results_path) as results_file:
            results = json.load(results_file)
        problems, converted = check(seen, converting, failing, results,
                                    os.path.join(out, "report"))
        # A browser that cannot draw says why, where the pictures are explained.
        blind = view_page(webdriver, Service, page, webgl=False)
        if not blind["shown"] or "could not be drawn" not in (blind["text"] or "") or blind["drawn"]:
            problems.append("without WebGL the page says %r (shown: %s) and drew %d pictures"
                            % (blind["text"], blind["shown"], blind["drawn"]))
    except (CheckFailed, Timeout) as error:
        print("CheckReport: FAILED: %s" % error)
        return 1
    except WebDriverException as error:
        print("CheckReport: FAILED: Chromium through chromedriver: %s" % (error.msg or error))
        return 1
    finally:
        signal.alarm(0)

    if problems:
        print("CheckReport: FAILED: %s in Chromium:" % page)
        for problem in problems:
            print("  " + problem)
        return 1
    print("CheckReport: OK: %d object rows (%d converted, %d failed), %d pictures drawn, "
          "filters, search, sorting and 3D views as expected, names shown as text, "
          "no console errors, nothing outside the report folder"
          % (len(seen["rows"]), converted, len(seen["rows"]) - converted,
             sum(len(row["canvases"]) for row in seen["pictures"]["rows"])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
