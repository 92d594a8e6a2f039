#!/usr/bin/python3
"""The viewer's page in headless Chromium, against a paced simulated camera.

    view_browser.py VIEW_HOST

The picture appears and keeps changing; moving the exposure slider writes the
exposure register (the camera's traffic shows it) and the histogram follows;
a value the camera cannot take is refused and the page keeps the camera's;
unplugging the camera shows the message, plugging it in again takes it away
and the picture moves again. Exits 77 (skipped) when Chromium, chromedriver or
selenium is missing.
"""
import os
import shutil
import subprocess
import sys
import time

SKIP = 77
CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
CHROMEDRIVER = shutil.which("chromedriver") or (
    "/usr/bin/chromedriver" if os.path.exists("/usr/bin/chromedriver") else None)
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:
    webdriver = None


class Host:
    """The viewer process and its command line (see view_host.cpp)."""

    def __init__(self, program):
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().split()
        if len(line) != 2 or line[0] != "port":
            raise SystemExit("view_host did not start: %r" % line)
        self.port = int(line[1])

    def command(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()
        lines = []
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise SystemExit("view_host ended during '%s'" % text)
            line = line.rstrip("\n")
            if line in ("ok", "end"):
                return lines
            lines.append(line)

    def stop(self):
        self.process.stdin.close()
        if self.process.wait(timeout=30) != 0:
            raise SystemExit("view_host failed: %d" % self.process.returncode)


def wait_for(what, condition, timeout=20.0):
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    if webdriver is None or not CHROMIUM or not CHROMEDRIVER:
        print("skipped: needs chromium, chromedriver and python3-selenium")
        return SKIP

    host = Host(sys.argv[1])
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=1400,1000"):
        options.add_argument(argument)
    browser = webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER), options=options)
    try:
        run(browser, host)
    finally:
        browser.quit()
        host.stop()
    print("the page showed the camera, its controls, the histogram and the lost camera")
    return 0


def run(browser, host):
    browser.get("http://127.0.0.1:%d/" % host.port)
    picture = browser.find_element(By.ID, "picture")
    frame_id = lambda: int(picture.get_attribute("data-frame-id") or 0)
    counter = lambda: browser.find_element(By.ID, "sequence").text

    # The picture appears and updates: the frame counter moves.
    first = wait_for("a picture", frame_id)
    first_counter = counter()
    wait_for("the next pictures", lambda: frame_id() > first + 3 and counter() != first_counter)
    assert browser.find_element(By.ID, "size").text == "1280 x 1024"
    wait_for("the camera's identity", lambda: "UA" in browser.find_element(By.ID, "identity").text)

    # Moving the exposure slider to its end writes the exposure register.
    histogram = browser.find_element(By.ID, "histogram")
    mean = lambda: float(histogram.get_attribute("data-mean") or -1)
    before = wait_for("a histogram", lambda: mean() >= 0 and mean())
    host.command("clear")
    slider = browser.find_element(By.ID, "exposure")
    slider.send_keys(Keys.END)
    wait_for("the exposure write", lambda: any(
        line.startswith("to B0") and "[09 3F FF]" in line for line in host.command("traffic")))
    wait_for("the exposure number", lambda: browser.find_element(By.ID, "exposure-number")
             .get_attribute("value") == "16383")
    # The histogram follows the brighter picture.
    wait_for("a brighter histogram (from %.1f)" % before, lambda: mean() > before + 20)
    assert float(histogram.get_attribute("data-saturated")) > 0

    # A value outside the range is refused; the page shows the camera's.
    number = browser.find_element(By.ID, "exposure-number")
    number.clear()
    number.send_keys("99999" + Keys.ENTER)
    message = browser.find_element(By.ID, "message")
    wait_for("the refusal", lambda: "refused" in message.text)
    wait_for("the kept value", lambda: number.get_attribute("value") == "16383")

    # Unplugged: the message. Plugged in again: the message goes, the picture moves.
    lost = browser.find_element(By.ID, "lost")
    host.command("unplug")
    wait_for("the lost-camera message", lambda: lost.is_displayed() and "Camera lost" in lost.text)
    host.command("plug")
    wait_for("the message to go", lambda: not lost.is_displayed())
    after_plug = frame_id()
    wait_for("pictures again", lambda: frame_id() > after_plug + 3)


if __name__ == "__main__":
    sys.exit(main())
