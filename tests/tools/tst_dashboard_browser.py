#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The Ambrix developers
"""The receiver's dashboard in headless Chromium, against a real receiver.

tst_dashboard_browser.py --receiver PATH [--screenshot FILE] [unittest arguments]
"""

import argparse
import ctypes
import json
import os
import signal
import sqlite3
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException, StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

TOKEN = 'b6c1-dashboard-test-token'
WAIT_SECONDS = 15

HOSTILE_PRODUCT = '"><img src=x onerror="window.__pwned=3">'
SCRIPT_TEXT = '<script>window.__pwned=1</script>'
IMG_TEXT = '"><img src=x onerror="window.__pwned=2">'

BASIC_SYSTEM = {
    'applicationVersion': {'value': '2.1.0'},
    'compiler': {'type': 'GCC', 'version': '12.2'},
    'platform': {'os': 'debian', 'version': '12'},
    'qpa': {'name': 'xcb'},
    'qtVersion': {'value': '6.4.2'},
}
BASIC_USAGE = dict(BASIC_SYSTEM, startCount={'value': 7}, usageTime={'value': 5400})
DETAILED_SYSTEM = dict(BASIC_USAGE,
                       cpu={'architecture': 'x86_64', 'count': 8},
                       screens=[{'width': 1920, 'height': 1080, 'dpi': 96, 'devicePixelRatio': 1.0},
                                {'width': 2560, 'height': 1440, 'dpi': 109, 'devicePixelRatio': 1.25}],
                       opengl={'type': 'GL', 'version': '4.6', 'vendor': 'Intel', 'renderer': 'UHD Graphics 630'})
DETAILED_USAGE = dict(DETAILED_SYSTEM,
                      locale={'language': 'German', 'region': 'Austria'},
                      viewMode={'list': {'property': 0.75}, 'grid': {'property': 0.25}})

SEED = [
    ('org.example.editor', {}),
    ('org.example.editor', BASIC_SYSTEM),
    ('org.example.editor', BASIC_USAGE),
    ('org.example.editor', dict(BASIC_USAGE, startCount={'value': 1}, usageTime={'value': 30})),
    ('org.example.editor', DETAILED_SYSTEM),
    ('org.example.editor', DETAILED_USAGE),
    ('org.example.editor', dict(DETAILED_USAGE, platform={'os': 'windows', 'version': '11'},
                                qpa={'name': 'windows'}, startCount={'value': 240})),
    ('org.example.viewer', BASIC_SYSTEM),
    ('org.example.viewer', dict(BASIC_SYSTEM, qtVersion={'value': '6.5.3'})),
    ('org.example.viewer', DETAILED_SYSTEM),
    (HOSTILE_PRODUCT, dict(BASIC_SYSTEM,
                           applicationVersion={'value': SCRIPT_TEXT},
                           platform={'os': IMG_TEXT, 'version': '\u001b[31mred\u202eevil'})),
]

options = None


def isolate_user_directories(root):
    os.environ['HOME'] = root
    for name, sub in (('XDG_CONFIG_HOME', 'config'), ('XDG_DATA_HOME', 'data'),
                      ('XDG_CACHE_HOME', 'cache'), ('XDG_STATE_HOME', 'state')):
        path = os.path.join(root, sub)
        os.makedirs(path, exist_ok=True)
        os.environ[name] = path


def die_with_the_test():
    # A child left behind by a test that was killed keeps its port and files.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Receiver:
    def __init__(self, program, directory, arguments):
        self.database = os.path.join(directory, 'submissions.sqlite')
        self.process = subprocess.Popen([program, '--port', '0', '--db', self.database] + arguments,
                                        stdout=subprocess.PIPE, text=True, preexec_fn=die_with_the_test)
        self.port = int(self.process.stdout.readline())
        self.base = 'http://127.0.0.1:%d/' % self.port

    def submit(self, product, payload):
        request = urllib.request.Request(
            self.base + 'receiver/submit/' + urllib.parse.quote(product, safe=''),
            data=json.dumps(payload).encode(), headers={'Content-Type': 'application/json'},
            method='POST')
        with urllib.request.urlopen(request, timeout=10) as answer:
            assert answer.status == 200

    def status_of(self, path, headers=None):
        request = urllib.request.Request(self.base + path, headers=headers or {})
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                return answer.status, answer.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def rows(self, product=None):
        with sqlite3.connect('file:%s?mode=ro' % self.database, uri=True) as db:
            if product is None:
                return db.execute('SELECT product, COUNT(*) FROM submissions GROUP BY product').fetchall()
            return db.execute('SELECT id, payload FROM submissions WHERE product = ? ORDER BY id DESC',
                              (product,)).fetchall()

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(10)


class DashboardInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory(prefix='ambrix-dashboard-test-')
        isolate_user_directories(cls.directory.name)
        surveys = os.path.join(cls.directory.name, 'surveys.json')
        with open(surveys, 'w') as file:
            json.dump([{'uuid': '{5b0a3a52-8d2a-4a8e-9d55-1f0c2f7e1a10}',
                        'url': 'https://example.org/survey?from=<b>dashboard</b>',
                        'target': 'startCount.value >= 5 && screens.size == 2'}], file)
        token_file = os.path.join(cls.directory.name, 'token')
        with open(token_file, 'w') as file:
            file.write(TOKEN + '\n')
        cls.addClassCleanup(cls.directory.cleanup)
        cls.receiver = Receiver(options.receiver, cls.directory.name,
                                ['--dashboard-token-file', token_file, '--surveys', surveys])
        # Run however setting up fails, unlike tearDownClass.
        cls.addClassCleanup(cls.receiver.stop)
        for product, payload in cls.seed():
            cls.receiver.submit(product, payload)
        cls.after_seeding()

        chrome = webdriver.ChromeOptions()
        chrome.binary_location = '/usr/bin/chromium'
        for argument in ('--headless=new', '--disable-gpu', '--window-size=1400,2200',
                         '--user-data-dir=' + os.path.join(cls.directory.name, 'chromium'),
                         '--no-first-run', '--disable-background-networking', '--disable-dev-shm-usage',
                         '--lang=en-GB'):
            chrome.add_argument(argument)
        if os.geteuid() == 0:
            chrome.add_argument('--no-sandbox')  # Chromium refuses to run as root otherwise
        chrome.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
        cls.driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver', popen_kw={'preexec_fn': die_with_the_test}),
                                      options=chrome)
        cls.addClassCleanup(cls.driver.quit)
        cls.driver.set_page_load_timeout(WAIT_SECONDS)

    @classmethod
    def seed(cls):
        return SEED

    @classmethod
    def after_seeding(cls):
        pass

    def setUp(self):
        self.driver.get(self.receiver.base + '?token=' + TOKEN)
        self.wait_until(lambda d: 'updated' in d.find_element(By.ID, 'status').text)
        self.console_may_fail = False

    def tearDown(self):
        errors = [entry for entry in self.driver.get_log('browser') if entry['level'] == 'SEVERE']
        if not self.console_may_fail:
            self.assertEqual(errors, [], 'the console reports errors')

    def wait_until(self, condition):
        # The page rebuilds the product list when it changes, under our feet.
        return WebDriverWait(self.driver, WAIT_SECONDS,
                             ignored_exceptions=[StaleElementReferenceException]).until(condition)

    def shown_products(self):
        """The product list as the page shows it: name to count."""
        return dict(self.driver.execute_script(
            'return [...document.querySelectorAll("#products button")]'
            '.map(b => [b.querySelector(".name").textContent, Number(b.querySelector(".count").textContent)]);'))

    def select(self, product):
        def click(driver):
            for button in driver.find_elements(By.CSS_SELECTOR, '#products button'):
                if button.find_element(By.CLASS_NAME, 'name').text == product:
                    button.click()
                    return True
            return False
        self.wait_until(click)
        self.wait_until(lambda d: d.find_element(By.ID, 'product-title').text == product)

    def painted_pixels(self, canvas_id):
        return self.driver.execute_script(
            'const c = document.getElementById(arguments[0]);'
            'const data = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;'
            'let n = 0; for (let i = 3; i < data.length; i += 4) if (data[i] > 0) ++n;'
            'return n;', canvas_id)

    def test_charts_render(self):
        self.select('org.example.editor')
        canvases = ['chart-days', 'chart-modes']
        canvases += [c.get_attribute('id') or '' for c in self.driver.find_elements(By.CSS_SELECTOR, '#fields canvas')]
        field_ids = self.driver.execute_script(
            'return [...document.querySelectorAll("#fields figure")]'
            '.filter(f => !f.querySelector(".canvas-box").hidden).map(f => f.id);')
        self.assertIn('field-screenSize', field_ids)
        self.assertIn('field-startCount', field_ids)
        self.assertGreater(self.painted_pixels('chart-days'), 500)
        self.assertGreater(self.painted_pixels('chart-modes'), 500)
        for field in field_ids:
            painted = self.driver.execute_script(
                'const c = document.querySelector("#" + arguments[0] + " canvas");'
                'const data = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;'
                'let n = 0; for (let i = 3; i < data.length; i += 4) if (data[i] > 0) ++n; return n;', field)
            self.assertGreater(painted, 200, field)
        # Every mode the seed reaches has a bar of the right height.
        modes = self.driver.execute_script(
            'const c = Chart.getChart(document.getElementById("chart-modes"));'
            'return Object.fromEntries(c.data.labels.map((l, i) => [l, c.data.datasets[0].data[i]]));')
        self.assertEqual(modes, {'NoTelemetry': 1, 'BasicSystemInformation': 1, 'BasicUsageStatistics': 2,
                                 'DetailedSystemInformation': 1, 'DetailedUsageStatistics': 2})

    def test_counts_equal_the_database(self):
        stored = dict(self.receiver.rows())
        self.assertEqual(self.shown_products(), stored)
        for product in ('org.example.editor', 'org.example.viewer'):
            self.select(product)
            self.assertEqual(int(self.driver.find_element(By.ID, 'product-count').text), stored[product])
            per_day = self.driver.execute_script(
                'const c = Chart.getChart(document.getElementById("chart-days"));'
                'return c.data.datasets[0].data.reduce((a, b) => a + b, 0);')
            self.assertEqual(per_day, stored[product])
            rows = self.driver.find_elements(By.CSS_SELECTOR, '#submissions tr.submission')
            self.assertEqual([int(r.get_attribute('data-id')) for r in rows],
                             [row[0] for row in self.receiver.rows(product)])

    def test_row_opens_its_json(self):
        self.select('org.example.editor')
        newest_id, newest_payload = self.receiver.rows('org.example.editor')[0]
        row = self.driver.find_element(By.CSS_SELECTOR, '#submissions tr.submission')
        self.assertEqual(int(row.get_attribute('data-id')), newest_id)
        detail = row.find_element(By.XPATH, 'following-sibling::tr[1]')
        self.assertFalse(detail.is_displayed())
        row.click()
        self.wait_until(lambda d: detail.is_displayed())
        text = detail.find_element(By.TAG_NAME, 'pre').text
        # The text that was sent, not the payload parsed and written again.
        self.assertEqual(text, newest_payload.decode() if isinstance(newest_payload, bytes) else newest_payload)
        row.click()
        self.wait_until(lambda d: not detail.is_displayed())

    def test_hostile_text_is_shown_as_text(self):
        self.select(HOSTILE_PRODUCT)
        row = self.driver.find_element(By.CSS_SELECTOR, '#submissions tr.submission')
        row.click()
        pre = row.find_element(By.XPATH, 'following-sibling::tr[1]//pre')
        self.wait_until(lambda d: pre.is_displayed())
        self.assertIn(SCRIPT_TEXT, pre.text)
        self.assertIn(IMG_TEXT.replace('"', '\\"'), pre.text)
        # Control characters and direction overrides appear as escapes, not raw.
        self.assertIn('\\u001b[31mred\\u202eevil', pre.text)
        self.assertNotIn('\u001b', pre.text)
        self.assertNotIn('\u202e', pre.text)
        self.assertEqual(self.driver.find_elements(By.TAG_NAME, 'img'), [])
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, 'main script'), [])
        self.assertIsNone(self.driver.execute_script('return window.__pwned;'))
        with self.assertRaises(NoAlertPresentException):
            self.driver.switch_to.alert.text
        surveys = self.driver.find_element(By.CSS_SELECTOR, '#surveys tbody').text
        self.assertIn('https://example.org/survey?from=<b>dashboard</b>', surveys)
        self.assertIn('startCount.value >= 5 && screens.size == 2', surveys)

    def test_page_and_list_escape_alike(self):
        # Raw separators, an override, a C1 control and an Arabic mark, and
        # ESC and NUL as JSON escapes, which the charts show decoded.
        product = 'org.example.escapes'
        raw = 'a\u2028b\u2029c\u202ed\u0085e\u061cf'
        body = ('{"applicationVersion":{"value":"%s\\u001b\\u0000"}}' % raw).encode()
        request = urllib.request.Request(self.receiver.base + 'receiver/submit/' + product, data=body,
                                         headers={'Content-Type': 'application/json'}, method='POST')
        with urllib.request.urlopen(request, timeout=10) as answer:
            self.assertEqual(answer.status, 200)
        listed = subprocess.run([options.receiver, '--list', '--db', self.receiver.database, '--product', product],
                                capture_output=True, text=True, check=True).stdout.split('\n')
        expected = 'a\\u2028b\\u2029c\\u202ed\\u0085e\\u061cf'
        self.assertEqual(listed[1], '{"applicationVersion":{"value":"%s\\u001b\\u0000"}}' % expected)

        self.wait_until(lambda d: self.shown_products().get(product) == 1)
        self.select(product)
        row = self.driver.find_element(By.CSS_SELECTOR, '#submissions tr.submission')
        row.click()
        pre = row.find_element(By.XPATH, 'following-sibling::tr[1]//pre')
        self.wait_until(lambda d: pre.is_displayed())
        self.assertEqual(pre.text, listed[1])
        label = self.driver.execute_script(
            'return Chart.getChart(document.querySelector("#field-applicationVersion canvas")).data.labels[0];')
        # Chart values have their white space (the separators too) made plain.
        for escape in ('\\u202e', '\\u061c', '\\u001b', '\\u0000'):
            self.assertIn(escape, label)
        for character in raw[1::2] + '\u001b\u0000':
            self.assertNotIn(character, label)

    def test_older_submissions_page_back(self):
        product = 'org.example.paged'
        for start in range(1, 31):
            self.receiver.submit(product, {'startCount': {'value': start}})
        self.wait_until(lambda d: self.shown_products().get(product) == 30)
        self.select(product)
        rows = lambda: [int(r.get_attribute('data-id'))
                        for r in self.driver.find_elements(By.CSS_SELECTOR, '#submissions tr.submission')]
        stored = [row[0] for row in self.receiver.rows(product)]
        self.assertEqual(rows(), stored[:25])
        older = self.driver.find_element(By.ID, 'older')
        older.click()
        self.wait_until(lambda d: len(rows()) == 30)
        self.assertEqual(rows(), stored)
        self.assertFalse(older.is_displayed())

    def test_refreshes_while_submissions_arrive(self):
        self.select('org.example.viewer')
        before = int(self.driver.find_element(By.ID, 'product-count').text)
        self.driver.execute_script('window.__samePage = true;')
        self.receiver.submit('org.example.viewer', DETAILED_USAGE)
        self.wait_until(lambda d: int(d.find_element(By.ID, 'product-count').text) == before + 1)
        self.assertTrue(self.driver.execute_script('return window.__samePage === true;'))
        newest = self.driver.find_element(By.CSS_SELECTOR, '#submissions tr.submission')
        self.assertEqual(int(newest.get_attribute('data-id')), self.receiver.rows('org.example.viewer')[0][0])

    def test_token_leaves_the_address(self):
        self.assertNotIn('token', self.driver.current_url)
        self.assertNotIn(TOKEN, self.driver.page_source)
        self.assertEqual(self.driver.execute_script(
            'return [document.cookie, sessionStorage.length, localStorage.length];'), ['', 0, 0])
        self.driver.refresh()  # the session cookie stands in for the token
        self.wait_until(lambda d: 'updated' in d.find_element(By.ID, 'status').text)
        self.assertTrue(self.driver.find_elements(By.CSS_SELECTOR, '#products button'))

    def test_wrong_token_gets_401(self):
        for path, headers in (('', {}), ('?token=wrong', {}), ('api/products', {}),
                              ('api/products', {'Authorization': 'Bearer wrong'}),
                              ('assets/dashboard.js', {})):
            status, body = self.receiver.status_of(path, headers)
            self.assertEqual(status, 401, path)
            self.assertEqual(json.loads(body), {'error': 'A valid dashboard token is required'})
        self.assertEqual(self.receiver.status_of('api/products', {'Authorization': 'Bearer ' + TOKEN})[0], 200)

        self.console_may_fail = True  # the browser reports the 401 it was given
        self.driver.delete_all_cookies()
        self.driver.get(self.receiver.base + '?token=wrong')
        self.assertEqual(self.driver.find_elements(By.ID, 'products'), [])
        self.assertIn('A valid dashboard token is required', self.driver.page_source)
        self.assertNotIn('org.example.editor', self.driver.page_source)


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument('--receiver', required=True)
    parser.add_argument('--screenshot', help='only write a screenshot of the dashboard to this file')
    options, rest = parser.parse_known_args()
    if options.screenshot:
        suite = unittest.TestSuite([ScreenshotOnly('test_screenshot')])
        sys.exit(0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1)
    unittest.main(argv=[sys.argv[0]] + rest, defaultTest='DashboardInBrowser', verbosity=2)


class ScreenshotOnly(DashboardInBrowser):
    """Three weeks of a product's submissions, for the README."""

    @classmethod
    def seed(cls):
        modes = [{}, BASIC_SYSTEM, BASIC_USAGE, DETAILED_SYSTEM, DETAILED_USAGE]
        systems = [('debian', '12'), ('ubuntu', '24.04'), ('windows', '11'), ('macos', '14.5')]
        seed = []
        for i in range(90):
            payload = json.loads(json.dumps(modes[(i * 7) % 5]))
            if 'platform' in payload:
                os_name, version = systems[(i * 5) % 7 % 4]
                payload['platform'] = {'os': os_name, 'version': version}
                payload['qtVersion'] = {'value': ['6.4.2', '6.5.3', '6.7.2'][i % 3]}
            if 'startCount' in payload:
                payload['startCount'] = {'value': (i * 37) % 400 + 1}
                payload['usageTime'] = {'value': (i * 7919) % 500000}
            seed.append(('org.example.editor', payload))
        seed += [('org.example.viewer', BASIC_SYSTEM)] * 4
        return seed

    @classmethod
    def after_seeding(cls):
        # The receiver stamps the time of arrival; spread them over three weeks.
        import datetime
        now = datetime.datetime.now(datetime.timezone.utc)
        with sqlite3.connect(cls.receiver.database) as db:
            ids = [row[0] for row in db.execute('SELECT id FROM submissions ORDER BY id')]
            for n, row_id in enumerate(ids):
                day = 20 - int(20 * (n / len(ids)) ** 0.7)
                when = now - datetime.timedelta(days=day, minutes=len(ids) - n)
                db.execute('UPDATE submissions SET received = ? WHERE id = ?',
                           (when.strftime('%Y-%m-%dT%H:%M:%S.000Z'), row_id))

    def test_screenshot(self):
        self.select('org.example.editor')
        self.driver.set_window_size(1400, 2000)
        self.wait_until(lambda d: 'updated' in d.find_element(By.ID, 'status').text)
        self.driver.save_screenshot(options.screenshot)


if __name__ == '__main__':
    main()
