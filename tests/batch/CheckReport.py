#!/usr/bin/env python3
"""Opens the report of quadwise-batch in headless Chromium, as a reader would.

The C++ tests read index.html as text; only a browser shows whether the
pictures really load from where the page says they are, and whether the page
stays usable offline.

Usage: CheckReport.py QUADWISE_BATCH SOURCE_DIR SCRATCH_DIR

Exit status 0 when every check holds, 1 otherwise. When selenium, Chromium or
chromedriver is missing, prints "QUADWISE_SKIP: <why>" and exits 0, unless
QUADWISE_CI is set: a CI machine is meant to have them, so there it fails.
"""

import glob
import os
import shutil
import signal
import subprocess
import sys

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
OVERALL_SECONDS = 60   # ctest stops the test at 120; fail with a reason first
BATCH_SECONDS = 30
PAGE_LOAD_SECONDS = 20
QUIT_SECONDS = 15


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


def build_library(source_dir, library):
    """The examples, a damaged object, an object without extension in a
    subfolder and a text file. Returns the relative names of the objects that
    must convert and of the one that must fail."""
    os.makedirs(os.path.join(library, "nested"))
    converting = []
    for example in sorted(glob.glob(os.path.join(source_dir, "examples", "*.iob"))):
        shutil.copyfile(example, os.path.join(library, os.path.basename(example)))
        converting.append(os.path.basename(example))
    if not converting:
        raise CheckFailed("no examples/*.iob in %s" % source_dir)

    # Still a FORM TDDD in its first 12 bytes, so it is an object, but it
    # ends inside its point table.
    with open(os.path.join(source_dir, "examples", "cube.iob"), "rb") as cube:
        head = cube.read(100)
    with open(os.path.join(library, "damaged.iob"), "wb") as damaged:
        damaged.write(head)

    shutil.copyfile(os.path.join(source_dir, "examples", "sheet.iob"),
                    os.path.join(library, "nested", "sheet"))
    converting.append("nested/sheet")

    with open(os.path.join(library, "notes.txt"), "w") as notes:
        notes.write("Not an object; the batch skips it.\n")
    return converting, "damaged.iob"


def run_batch(batch, library, out):
    command = [batch, "-j", "2", library, "-o", out]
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
            "%s exited with %d, expected 1 for the damaged object\n"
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


def view_page(webdriver, Service, page):
    """What the browser saw: rows, pictures, console and resources."""
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--disable-dev-shm-usage"):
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
        return {
            "rows": driver.execute_script("""
                return Array.from(document.querySelectorAll('tr.object'), row => ({
                    name: row.cells[0].textContent,
                    status: row.cells[1].className,
                    text: row.textContent}));"""),
            "images": driver.execute_script("""
                return Array.from(document.images, image => ({
                    src: image.getAttribute('src'),
                    complete: image.complete,
                    naturalWidth: image.naturalWidth}));"""),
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


def check(seen, converting, failing):
    problems = []
    rows = seen["rows"]
    expected_names = sorted(converting + [failing])
    names = sorted(row["name"] for row in rows)
    if len(rows) != len(expected_names):
        problems.append("%d tr.object rows, expected %d (one per TDDD object): %s"
                        % (len(rows), len(expected_names), names))
    elif names != expected_names:
        problems.append("rows name %s, expected %s" % (names, expected_names))

    converted = 0
    for row in rows:
        if row["name"] == failing:
            if "failed" not in row["status"].split() or "failed" not in row["text"]:
                problems.append("row of %s does not show \"failed\": %r" % (failing, row["text"]))
        elif row["status"] == "converted":
            converted += 1
        else:
            problems.append("row of %s is %r, expected converted: %r"
                            % (row["name"], row["status"], row["text"]))
    if converted != len(converting):
        problems.append("%d rows converted, expected %d" % (converted, len(converting)))

    images = seen["images"]
    if len(images) != 2 * converted:
        problems.append("%d pictures on the page, expected 2 for each of the %d converted objects"
                        % (len(images), converted))
    for image in images:
        if not image["complete"] or image["naturalWidth"] <= 0:
            problems.append("picture %s did not load (complete %s, naturalWidth %s)"
                            % (image["src"], image["complete"], image["naturalWidth"]))

    for entry in seen["log"]:
        if entry.get("level") == "SEVERE":
            problems.append("browser console: SEVERE: %s" % entry.get("message"))

    for link in seen["links"]:
        if link["value"].strip().lower().startswith(("http:", "https:", "//")):
            problems.append("remote reference: <%s %s=\"%s\">"
                            % (link["tag"], link["name"], link["value"]))
    for resource in seen["resources"]:
        if not resource.startswith("file:"):
            problems.append("page fetched %s" % resource)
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
        try:
            run_batch(batch, library, out)
        except subprocess.TimeoutExpired:
            raise CheckFailed("quadwise-batch did not finish within %d s" % BATCH_SECONDS)
        page = os.path.join(out, "report", "index.html")
        if not os.path.isfile(page):
            raise CheckFailed("%s was not written" % page)
        seen = view_page(webdriver, Service, page)
        problems, converted = check(seen, converting, failing)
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
    print("CheckReport: OK: %d object rows (%d converted, 1 failed), %d pictures loaded, "
          "no console errors, nothing remote" % (len(seen["rows"]), converted, len(seen["images"])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
