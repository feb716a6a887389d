#!/usr/bin/python3
"""Takes the README's picture of a quadwise-batch report in headless Chromium:
the page, and with --view PATH the 3D view of that file opened over it.

    tools/screenshot-report.py REPORT/index.html picture.png [--view PATH]
"""
import sys
import time

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


def main():
    arguments = sys.argv[1:]
    view = None
    if "--view" in arguments:
        at = arguments.index("--view")
        view = arguments[at + 1]
        del arguments[at:at + 2]
    if len(arguments) != 2:
        sys.exit(__doc__)
    page, picture = arguments
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage",
                     "--use-gl=angle", "--use-angle=swiftshader", "--window-size=1500,800",
                     "--hide-scrollbars"):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    try:
        driver.get("file://" + page)
        # The page draws the rows' pictures once it has loaded.
        for _ in range(200):
            if driver.execute_script("return document.body.dataset.pictures") == "drawn":
                break
            time.sleep(0.1)
        if view is not None:
            driver.execute_script("""
                const row = Array.from(document.querySelectorAll('#files tbody tr'))
                    .find(row => row.dataset.path === arguments[0]);
                row.querySelector('button[data-view]').click();""", view)
            for _ in range(100):
                if driver.execute_script("return document.getElementById('viewer')"
                                         ".dataset.drawn") == "yes":
                    break
                time.sleep(0.1)
        time.sleep(0.5)
        driver.save_screenshot(picture)
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
