"""Start-up as users meet it: one instance, the settings file beside the
executable, the first-run prompt."""

import os
import random
import time
import unittest

from linkcase import LinkCase

import harness

OPTION = ("#32770", "Option")


class Startup(LinkCase):
    def wait_running(self, program):
        self.assertTrue(harness.wait_until(lambda: program.debug, timeout=20, step=0.1), "the link started")

    def post_with(self, program_path):
        """Starts the program and a client, posts one mood, returns (user, password)."""
        client = self.start_client("--attach", "0")
        program = self.wine.start(program_path)
        self.started.append(program)
        self.attach(client)
        client.send("mood hello")
        self.new_posts(1)
        auth = [r for r in self.service.requests() if r["authorization"]][-1]
        return auth["user"], auth["password"]

    def test_second_instance_leaves_at_once(self):
        first = self.start_program()
        self.wait_running(first)
        began = time.monotonic()
        second = self.wine.run(self.program, timeout=30)
        self.assertEqual(second.returncode, 1)
        self.assertLess(time.monotonic() - began, 10)
        ticks = len(first.debug)
        time.sleep(2.5)
        self.assertIsNone(first.proc.poll(), "the first instance still runs")
        self.assertGreater(len(first.debug), ticks, "and its link goes on")
        self.assertEqual(len([1 for _, line in first.debug if line.startswith("onCreate")]), 1)

    def test_a_copy_running_as_administrator_keeps_a_second_out(self):
        # Its mutex lets others no further than waiting on it (SYNCHRONIZE):
        # a normal start cannot open it at all.
        holder = self.wine.start(harness.exe("probe.exe"), "mutex", "Moodshuttle", "D:(A;;0x00100000;;;WD)")
        self.started.append(holder)
        holder.expect(r"^holding$")
        client = self.start_client("--attach", "0")
        began = time.monotonic()
        second = self.wine.run(self.program, timeout=30)
        self.assertEqual(second.returncode, 1)
        self.assertLess(time.monotonic() - began, 10)
        client.send("mood twice")
        self.settle()
        self.assertEqual(self.posts()[self.posts_before:], [], "nothing posted")

    def test_service_named_in_the_settings(self):
        folder = self.wine.folder("service")
        address = "http://127.0.0.1:8765/own/update.json?via=settings"
        # Blanks and quotation marks go, as for every value.
        path = harness.install_program(folder, harness.settings_text("bob", "pw1") + 'service = "%s" \r\n' % address)
        self.assertEqual(self.post_with(path), ("bob", "pw1"))
        self.assertEqual(self.service.requests()[-1]["uri"], address, "through the proxy, to that host, port and path")

    def test_a_service_address_not_understood_posts_nothing_and_ends_with_1(self):
        not_ours = "which is not an http or https address"
        rows = (
            ("ftp://127.0.0.1/statuses/update.json", "another scheme", not_ours),
            ("https:///statuses/update.json", "no host", not_ours),
            ("status.example.net", "not a URL at all", not_ours),
            ("https://127.0.0.1:0/statuses/update.json", "port 0", not_ours),
            ("https://127.0.0.1:65536/statuses/update.json", "one past the last port", not_ours),
            ("https://alice:s3cret@127.0.0.1/statuses/update.json", "a user name and password inside", not_ours),
            ("HTTP://social.example/api/v1/statuses", "a Mastodon server over plain http",
             "a Mastodon server over plain http. Such a server is reached only over https"),
            ("http://bsky.example/xrpc/com.atproto.repo.createRecord", "an AT Protocol server over plain http",
             "an AT Protocol server over plain http. Such a server is reached only over https, since the app "
             "password would otherwise travel"),
            # A further section, after a first one that would post: the box names it.
            ("ftp://127.0.0.1/statuses/update.json", "a further section's address not understood", not_ours,
             "Moodshuttle 3"),
            ("http://social.example/api/v1/statuses", "a further section's Mastodon server over plain http",
             "a Mastodon server over plain http", "Moodshuttle 9"),
            ("", "a further section without a username", None, "Moodshuttle 2"),
        )
        for i, (address, proves, reason, *section) in enumerate(rows):
            self.stop_started()
            with self.subTest(proves):
                folder = self.wine.folder("bad%d" % i)
                # The first row has no account: the notice comes before the prompt would.
                account = ("", "") if i == 0 else ("carol", "pw2")
                settings = harness.settings_text(*account) + "service=%s\r\n" % address
                if section:
                    settings = harness.settings_text(*account) + "[%s]\r\nservice=%s\r\n%s" % (
                        section[0], address, "username=dave\r\npassword=pw3\r\n" if reason else "password=pw3\r\n")
                path = harness.install_program(folder, settings)
                before = harness.read_bytes(path[:-3] + "ini")
                client = self.start_client("--attach", "0")
                program = self.wine.start(path)
                self.started.append(program)
                box, text = self.wine.notice()
                self.assertIn(harness.windows_path(path[:-3] + "ini"), text)
                if not section:
                    self.assertIn('"%s", %s' % (address, reason), text)
                elif reason:
                    self.assertIn('in its section [%s] names the status service "%s", %s' % (section[0], address, reason),
                                  text)
                else:
                    self.assertIn("in its section [%s] gives no username" % section[0], text)
                self.assertIsNone(self.wine.find(*OPTION, wait_ms=0), "nothing else shown")
                client.send("mood unsent")
                self.settle(1)
                self.wine.probe("click", box, "1")
                self.assertEqual(program.wait(), 1)
                self.assertEqual(program.debug, [], "ended before the link started")
                self.assertEqual(self.posts()[self.posts_before:], [], "nothing posted")
                self.assertEqual(harness.read_bytes(path[:-3] + "ini"), before, "nothing written")

    def test_settings_file_is_named_after_the_executable(self):
        folder = self.wine.folder("named")
        path = harness.install_program(folder, harness.settings_text("bob", "pw1"), name="prog.exe")
        self.assertEqual(self.post_with(path), ("bob", "pw1"))
        self.assertEqual(sorted(os.listdir(folder)), ["prog.exe", "prog.ini"])

    def test_long_value_reads_as_its_first_255_bytes(self):
        # 10 KB that never repeats itself, so only its start reads as its start.
        ten_kb = "".join("%05d," % i for i in range(1707))
        for username, password in (("u" * 300, "p" * 256), (ten_kb, "p" + ten_kb)):
            self.stop_started()
            with self.subTest(len(username)):
                folder = self.wine.folder("long%d" % len(username))
                path = harness.install_program(folder, harness.settings_text(username, password))
                self.assertEqual(self.post_with(path), (username[:255], password[:255]))

    def test_quoted_values_written_by_hand_read_without_quotes(self):
        folder = self.wine.folder("quoted")
        path = harness.install_program(folder, '[Moodshuttle]\r\nusername = "dave"\r\npassword="  pw  "\r\n')
        self.assertEqual(self.post_with(path), ("dave", "  pw  "))

    def test_damaged_and_huge_settings_files(self):
        junk = random.Random(20240611).randbytes(4096)
        self.assertNotIn(b"moodshuttle", junk.lower())
        others = "".join("[Other%d]\r\nkey=%s\r\n" % (i, "v" * 40) for i in range(18000))
        self.assertGreater(len(others), 1 << 20)
        cases = [
            (junk, None, "random bytes: no section, so no account"),
            (junk + b"\r\n" + harness.settings_text("heidi", "pw3").encode(), ("heidi", "pw3"),
             "random bytes, then the section on a line of its own"),
            ((others + harness.settings_text("ivan", "pw4")).encode(), ("ivan", "pw4"), "the section after 1 MiB"),
        ]
        for data, account, proves in cases:
            self.stop_started()
            with self.subTest(proves):
                folder = self.wine.folder("damaged%d" % len(data))
                path = harness.install_program(folder)
                with open(path[:-3] + "ini", "wb") as f:
                    f.write(data)
                if account:
                    self.assertEqual(self.post_with(path), account)
                else:
                    program = self.wine.start(path)
                    self.started.append(program)
                    dialog = self.wine.find(*OPTION)
                    self.assertIsNotNone(dialog, "the prompt")
                    self.assertEqual(self.wine.item(dialog, 4000)[1], b"")
                    self.wine.probe("click", dialog, "2")
                    self.assertEqual(program.wait(), 1)
                self.assertEqual(harness.read_bytes(path[:-3] + "ini"), data, "nothing written")

    def test_settings_file_that_cannot_be_written_keeps_the_pair_for_this_run(self):
        # Root passes any permission bits: a folder in the file's place stops the write.
        folder = self.wine.folder("unwritable")
        path = harness.install_program(folder)
        os.mkdir(path[:-3] + "ini")
        beside = sorted(os.listdir(os.path.dirname(folder)))
        began = time.time()
        client = self.start_client("--attach", "0")
        program = self.wine.start(path)
        self.started.append(program)
        dialog = self.wine.find(*OPTION)
        self.assertIsNotNone(dialog, "nothing read: the prompt")
        self.wine.probe("settext", dialog, "4000", "judy-unwritten")
        self.wine.probe("settext", dialog, "4001", "pw5")
        self.wine.probe("click", dialog, "1")
        notice = self.wine.notice()
        self.assertIsNotNone(notice, "the user is told")
        self.assertIn(harness.windows_path(path[:-3] + "ini"), notice[1])
        self.assertIn("The account holds only until Moodshuttle ends", notice[1])
        self.wine.probe("click", notice[0], "1")
        self.attach(client)
        client.send("mood hello")
        self.new_posts(1)
        auth = [r for r in self.service.requests() if r["authorization"]][-1]
        self.assertEqual((auth["user"], auth["password"]), ("judy-unwritten", "pw5"), "the pair holds for this run")
        self.assertIsNone(program.proc.poll(), "still running")
        self.assertEqual(sorted(os.listdir(folder)), ["Moodshuttle.exe", "Moodshuttle.ini"])
        self.assertEqual(os.listdir(path[:-3] + "ini"), [])
        self.assertEqual(sorted(os.listdir(os.path.dirname(folder))), beside)
        # Nor anywhere else in the prefix.
        for root, _, files in os.walk(self.wine.prefix):
            for name in files:
                changed = os.path.join(root, name)
                if os.path.isfile(changed) and os.path.getmtime(changed) >= began:
                    self.assertNotIn(b"judy-unwritten", harness.read_bytes(changed), changed)

    def test_an_icon_the_taskbar_does_not_take_is_offered_again_until_it_is(self):
        # The taskbar stand-in is where this prefix's icon requests go.
        rows = (
            (("--refuse", "3"), [("add", "refused"), ("modify", "absent")] * 3 + [("add", "added")],
             "refused three times, then taken"),
            (("--late", "1"), [("add", "late"), ("modify", "modified")], "taken, but answered too late"),
        )
        for args, offers, proves in rows:
            self.stop_started()
            with self.subTest(proves):
                taskbar = self.wine.start(harness.exe("taskbar_standin.exe"), *args)
                self.started.append(taskbar)
                taskbar.expect(r"^ready ")
                program = self.start_program()
                taskbar.expect(r"^request \d+ \w+ \w+ 1001 (added|modified)$", timeout=20)
                time.sleep(3)  # long enough for three more offers, if any came
                requests = [line.split()[1:] for line in taskbar.stdout if line.startswith("request ")]
                self.assertEqual([(command, outcome) for _, command, _, _, outcome in requests], offers)
                adds = [int(ms) for ms, command, _, _, _ in requests if command == "add"]
                self.assertTrue(all(0.8 <= (b - a) / 1000 <= 2.5 for a, b in zip(adds, adds[1:])), adds)
                self.assertEqual(len({hwnd for _, _, hwnd, _, _ in requests}), 1, "one icon, the main window's")
                # Each offer hands over the image of the notification area's size at 96 dpi.
                sizes = [tuple(line.split()[4:]) for line in taskbar.stdout if line.startswith("icon ")]
                self.assertEqual(sizes, [("16", "16")] * len(offers))
                # The one icon goes when the program does.
                main = self.wine.find("Moodshuttle", "Moodshuttle")
                self.assertEqual(self.wine.probe("post", main, "0x10", "0", "0")[0], 0)
                self.assertEqual(program.wait(), 0)
                taskbar.expect(r"^request \d+ delete \w+ 1001 deleted$")

    def test_a_window_class_that_cannot_be_registered_ends_with_1(self):
        # A full atom table leaves no room for the class name.
        wine = harness.Wine("atoms", display=False)
        try:
            path = harness.install_program(wine.folder("app"), harness.settings_text("alice", "s3cret"))
            code, count = wine.probe("fillatoms")
            self.assertEqual(code, 0)
            self.assertGreater(int(count), 1000)
            program = wine.start(path)
            self.assertEqual(program.wait(timeout=30), 1)
            self.assertEqual(program.debug, [], "ended before the link started")
        finally:
            wine.close()

    def test_path_not_had_whole_uses_no_settings_file(self):
        # Deeper than the 260 bytes the path query gets: the settings file beside it is not read...
        deep = self.wine.folder(os.path.join(*["d" * 40] * 7))
        path = harness.install_program(deep, harness.settings_text("erin", "pw"))
        self.assertGreater(len(harness.windows_path(path)), 260)
        before = harness.read_bytes(path[:-3] + "ini")
        program = self.wine.start(path)
        self.started.append(program)
        dialog = self.wine.find(*OPTION)
        self.assertIsNotNone(dialog, "empty credentials: the prompt")
        self.assertEqual(self.wine.item(dialog, 4000)[1], b"")
        self.wine.probe("settext", dialog, "4000", "frank")
        self.wine.probe("click", dialog, "1")
        self.assertIsNotNone(self.wine.find("Moodshuttle", "Moodshuttle"), "start-up went on")
        time.sleep(1)
        # ...and nothing is written anywhere.
        self.assertEqual(harness.read_bytes(path[:-3] + "ini"), before)
        self.assertEqual(sorted(os.listdir(deep)), ["Moodshuttle.exe", "Moodshuttle.ini"])


if __name__ == "__main__":
    unittest.main()
