#!/usr/bin/python3
"""How fast a large report opens: loads REPORT/index.html in headless Chromium
RUNS times and prints, per run, the milliseconds until the page's script has
set up its controls (the page is interactive), until the load event, until
the pictures of the rows in view are drawn, and what one filter and one
search over every row take; then the medians.

    bench/report-load.py REPORT/index.html [RUNS]
"""
import statistics
import sys

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    page = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 5
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    figures = {"interactive": [], "load": [], "pictures": [], "filter": [], "search": []}
    for run in range(runs):
        # A fresh browser each time, as a reader opens the report.
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage",
                         "--window-size=1300,900"):
            options.add_argument(argument)
        driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        try:
            driver.set_page_load_timeout(120)
            driver.get("file://" + page)
            driver.set_script_timeout(120)
            pictures = driver.execute_async_script("""
                const done = arguments[arguments.length - 1];
                const wait = () => {
                    if (document.body.dataset.pictures === 'drawn' &&
                        window.quadwisePicturesAt !== undefined) done(window.quadwisePicturesAt);
                    else setTimeout(wait, 20);
                };
                wait();""")
            timing = driver.execute_script("""
                const t = performance.timing;
                const rows = document.querySelectorAll('#files tbody tr').length;
                let start = performance.now();
                document.querySelector('#summary button[data-filter="status:failed"]').click();
                const filter = performance.now() - start;
                document.querySelector('#summary button[data-filter="status:failed"]').click();
                const search = document.getElementById('search');
                search.value = 'cube';
                start = performance.now();
                search.dispatchEvent(new Event('input'));
                const searching = performance.now() - start;
                return {rows: rows, interactive: window.quadwiseReadyAt,
                        load: t.loadEventEnd - t.navigationStart,
                        filter: filter, search: searching};""")
        finally:
            driver.quit()
        timing["pictures"] = pictures
        for key in figures:
            figures[key].append(timing[key])
        print("run %d: %d rows, interactive %.0f ms, load event %.0f ms, pictures in view %.0f ms, "
              "filter %.0f ms, search %.0f ms"
              % (run + 1, timing["rows"], timing["interactive"], timing["load"],
                 timing["pictures"], timing["filter"], timing["search"]))
    print("median: interactive %.0f ms, load event %.0f ms, pictures in view %.0f ms, "
          "filter %.0f ms, search %.0f ms"
          % tuple(statistics.median(figures[key])
                  for key in ("interactive", "load", "pictures", "filter", "search")))


if __name__ == "__main__":
    main()
