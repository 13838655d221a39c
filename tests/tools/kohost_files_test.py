# SPDX-License-Identifier: MIT
"""kohost keeps the user's settings and leaves the user's files alone: the settings
store under concurrent writers, on a fresh account and when it is no file, its locks
left by processes that are gone, and a store that is a link; honest settings replies;
kohost's own temporary names, long names, file modes, interrupted conversions, and
outputs that are links."""
try:
    import fcntl  # Linux: a lock of the system's, held as kohost holds one
except ImportError:
    fcntl = None
import os
import random
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import threading
import time
import unittest

from kohost_harness import KOHOST, ON_WINDOWS, WINE, KohostTest, bmp24, host_path, kohost, main, text

TEMPORARY = re.compile(r"^\..+\.kohost-\d+-\d+\.part$")


def large_bmp(width, height):
    """A 24-bit BMP of WIDTH x HEIGHT (a multiple of 4), made quickly: rows of stripes."""
    import struct
    row = bytes(range(256)) * (width * 3 // 256) + bytes(width * 3 % 256)
    rows = row * height
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54) + header + rows


def store_lines(path):
    with open(path, encoding="utf-8") as f:
        return [line for line in f.read().splitlines() if line and not line.startswith("#")]


class SettingsStore(KohostTest):
    def store_env(self, **extra):
        env = {"KOHOST_STORE": host_path(self.file("settings.txt"))}
        env.update(extra)
        return env

    def test_two_writers_keep_every_save(self):
        # Two processes, each saving settings under paths of its own, one kohost run a save.
        saves = 150

        def writer(name, failures):
            for i in range(saves):
                result = kohost("settings", "set", "bmp/enablerle", "1", "--path", f"{name}{i}",
                                env=self.store_env())
                if result.returncode != 0:
                    failures.append(text(result))

        failures = []
        threads = [threading.Thread(target=writer, args=(n, failures)) for n in ("a", "b")]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(failures, [])
        kept = {line.split("/")[0] for line in store_lines(self.file("settings.txt"))}
        self.assertEqual(kept, {f"{n}{i}" for n in "ab" for i in range(saves)})
        self.assertFalse(os.path.exists(self.file("settings.txt.lock")))

    def test_a_held_lock_is_named_and_the_store_kept(self):
        self.run_ok("settings", "set", "bmp/enablerle", "1", env=self.store_env())
        with open(self.file("settings.txt.lock"), "w") as f:
            f.write("1\n")
        result = self.run_fails("settings", "set", "bmp/enablerle", "0", env=self.store_env())
        self.assertIn("it is locked: ", text(result))
        self.assertIn("settings.txt.lock", text(result))
        self.assertIn("default/bmp/enablerle=1", store_lines(self.file("settings.txt")))

    @unittest.skipIf(ON_WINDOWS, "the configuration folder of wine is APPDATA")
    def test_a_fresh_account_gets_its_configuration_folder(self):
        home = self.file("home")
        env = {"HOME": home, "XDG_CONFIG_HOME": "", "KOHOST_STORE": ""}
        self.run_ok("settings", "set", "bmp/enablerle", "1", env=env)
        folder = os.path.join(home, ".config", "kohost")
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
        self.assertIn("default/bmp/enablerle=1", store_lines(os.path.join(folder, "settings.txt")))
        config = self.file("xdg")
        self.run_ok("settings", "set", "bmp/force24bpp", "1", env=dict(env, XDG_CONFIG_HOME=config))
        self.assertIn("default/bmp/force24bpp=1",
                      store_lines(os.path.join(config, "kohost", "settings.txt")))

    @unittest.skipUnless(ON_WINDOWS, "APPDATA is Windows' configuration folder")
    def test_a_fresh_account_gets_its_appdata_folder(self):
        # wine sets APPDATA itself, to a folder of its prefix (this build's own).
        import getpass
        prefix = os.environ.get("KOBMP_WINEPREFIX") or f"/tmp/kobmp-wine-{os.getuid()}"
        folder = os.path.join(prefix, "drive_c", "users", getpass.getuser(), "AppData", "Roaming",
                              "kohost")
        shutil.rmtree(folder, ignore_errors=True)
        self.run_ok("settings", "set", "bmp/enablerle", "1", "--path", "fresh-account",
                    env={"KOHOST_STORE": ""})
        self.assertIn("fresh-account/bmp/enablerle=1",
                      store_lines(os.path.join(folder, "settings.txt")))

    @unittest.skipIf(ON_WINDOWS, "wine sets up HOME itself")
    def test_without_home_the_store_is_refused_not_put_in_the_working_folder(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("HOME", "XDG_CONFIG_HOME", "KOHOST_STORE")}
        result = subprocess.run([KOHOST, "settings", "set", "bmp/enablerle", "1"], env=env,
                                cwd=self.work, capture_output=True)
        self.assertEqual(result.returncode, 1, text(result))
        self.assertIn("neither KOHOST_STORE, XDG_CONFIG_HOME nor HOME is set", text(result))
        self.assertEqual(os.listdir(self.work), [])

    def test_a_store_that_is_no_small_file_is_refused_cleanly(self):
        os.makedirs(self.file("folder"))
        with open(self.file("big.txt"), "w") as f:
            f.write("#" * (1 << 20) + "\n")
        cases = [(self.file("folder"), "is a folder"), (self.file("big.txt"), "is larger than")]
        if not ON_WINDOWS:
            cases.append(("/dev/zero", "is not a regular file"))
        for store, reason in cases:
            for command in (["settings"], ["settings", "set", "bmp/enablerle", "1"]):
                store_path = store if store.startswith("/dev") else host_path(store)
                result = self.run_fails(*command, env={"KOHOST_STORE": store_path})
                self.assertIn(reason, text(result))
                self.assertIn("cannot use the settings store", text(result))

    @unittest.skipIf(ON_WINDOWS, "file modes are Linux's")
    def test_the_store_keeps_its_mode(self):
        self.run_ok("settings", "set", "bmp/enablerle", "1", env=self.store_env())
        os.chmod(self.file("settings.txt"), 0o600)
        self.run_ok("settings", "set", "bmp/enablerle", "0", env=self.store_env())
        self.assertEqual(stat.S_IMODE(os.stat(self.file("settings.txt")).st_mode), 0o600)


# A process number that no process has, on Linux or under wine.
GONE = 999999999


def host_name():
    """This host's name as kohost sees it: wine gives Windows programs the Linux name in
    capitals."""
    if not ON_WINDOWS:
        return socket.gethostname()
    result = subprocess.run([WINE, "cmd", "/c", "echo %COMPUTERNAME%"], capture_output=True)
    return result.stdout.decode().strip()


class StoreLocksAndLinks(KohostTest):
    def store_env(self, store=None):
        return {"KOHOST_STORE": host_path(store or self.file("settings.txt"))}

    def leftovers(self):
        return sorted(n for n in os.listdir(self.work) if n.endswith((".lock", ".part")))

    def test_a_lock_left_by_a_process_that_is_gone_is_taken_over_with_a_note(self):
        lock = self.file("settings.txt.lock")
        cases = [(f"{GONE} {host_name()}\n", f"left by process {GONE}, which no longer runs"),
                 # Killed between making the file and writing in it, a while ago.
                 ("", "left empty by a process that ended as it made it")]
        for owner, note in cases:
            with self.subTest(owner=owner):
                with open(lock, "w") as f:
                    f.write(owner)
                os.utime(lock, (time.time() - 60, time.time() - 60))
                result = self.run_ok("settings", "set", "bmp/force24bpp", "1",
                                     env=self.store_env())
                self.assertIn(f"took over the lock {host_path(lock)}, {note}", text(result))
                self.assertIn("default/bmp/force24bpp=1", store_lines(self.file("settings.txt")))
                self.assertEqual(self.leftovers(), [])

    def test_a_lock_of_another_host_is_waited_for(self):
        # Its process cannot be looked at from here (a lock with no host, or a process
        # that runs, is waited for too: test_a_held_lock_is_named_and_the_store_kept).
        with open(self.file("settings.txt.lock"), "w") as f:
            f.write(f"{GONE} some-other-host\n")
        result = self.run_fails("settings", "set", "bmp/enablerle", "1", env=self.store_env())
        self.assertIn("it is locked: ", text(result))

    @unittest.skipIf(fcntl is None or ON_WINDOWS, "the system's lock is flock on Linux")
    def test_a_lock_its_holder_still_holds_is_never_taken_over(self):
        # Its process number names a process that is gone (reused numbers look so), but
        # the holder keeps the file under the system's lock.
        with open(self.file("settings.txt.lock"), "w") as f:
            f.write(f"{GONE} {host_name()}\n")
            f.flush()
            fcntl.flock(f, fcntl.LOCK_EX)
            result = self.run_fails("settings", "set", "bmp/enablerle", "1",
                                    env=self.store_env())
        self.assertIn("it is locked: ", text(result))
        self.assertFalse(os.path.exists(self.file("settings.txt")))

    @unittest.skipIf(ON_WINDOWS, "signals are Linux's")
    def test_saves_ended_by_signals_leave_neither_lock_nor_temporary(self):
        # As the red team did: each save ended at a random moment; every next save must
        # neither wait nor fail, and nothing is left at the end.
        env = dict(os.environ, **self.store_env())
        rng = random.Random(19)
        for attempt in range(60):
            sig = (signal.SIGINT, signal.SIGTERM)[attempt % 2]
            process = subprocess.Popen([KOHOST, "settings", "set", "bmp/enablerle", "1", "--path",
                                        f"p{attempt}"], env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            time.sleep(rng.uniform(0, 0.02))
            process.send_signal(sig)
            process.wait(timeout=60)
        result = self.run_ok("settings", "set", "bmp/enablerle", "0", env=self.store_env())
        self.assertNotIn("it is locked", text(result))
        self.assertEqual(self.leftovers(), [])

    def test_temporaries_of_gone_saves_beside_the_store_are_swept(self):
        self.run_ok("settings", "set", "bmp/enablerle", "1", env=self.store_env())
        stale = f".settings.txt.kohost-{GONE}-0.part"
        keep = [".notes.part", f".other.txt.kohost-{GONE}-0.part"]
        if not ON_WINDOWS:  # a live writer's: this test's own process
            keep.append(f".settings.txt.kohost-{os.getpid()}-0.part")
        for name in keep + [stale]:
            with open(self.file(name), "w") as f:
                f.write("x")
        self.run_ok("settings", env=self.store_env())
        self.assertEqual(sorted(n for n in os.listdir(self.work) if n.endswith(".part")),
                         sorted(keep))

    @unittest.skipIf(ON_WINDOWS, "wine shows a Linux link as the file it points to")
    def test_a_store_that_is_a_link_is_locked_and_written_at_its_target(self):
        os.makedirs(self.file("real"))
        target = self.file("real", "store.txt")
        link = self.file("settings.txt")
        os.symlink(os.path.join("real", "store.txt"), link)  # to a file not yet made
        for value in ("1", "0"):
            self.run_ok("settings", "set", "bmp/enablerle", value, env=self.store_env(link))
            self.assertTrue(os.path.islink(link))
            self.assertIn(f"default/bmp/enablerle={value}", store_lines(target))
        # A writer through the link takes the lock of the target, as one through the
        # target does: here one left by a process that is gone.
        with open(target + ".lock", "w") as f:
            f.write(f"{GONE} {host_name()}\n")
        result = self.run_ok("settings", "set", "bmp/enablerle", "1", env=self.store_env(link))
        self.assertIn(f"took over the lock {target}.lock", text(result))
        self.assertEqual(os.listdir(self.file("real")), ["store.txt"])
        self.assertEqual(self.leftovers(), [])

    def test_a_plain_convert_or_batch_needs_no_store(self):
        source = self.file("in.bmp")
        with open(source, "wb") as f:
            f.write(bmp24(3, 2))
        os.makedirs(self.file("folder"))
        # A store that cannot be used, and (where the variables decide it: wine sets
        # APPDATA itself) no place for one at all.
        cases = [({"KOHOST_STORE": host_path(self.file("folder"))}, "is a folder")]
        if not ON_WINDOWS:
            cases.append(({"HOME": "", "XDG_CONFIG_HOME": "", "KOHOST_STORE": ""},
                          "there is no place for the settings store"))
        for env, refusal in cases:
            with self.subTest(refusal):
                out = self.file("out-" + refusal.split()[-1])
                self.run_ok("convert", host_path(source), host_path(out + ".bmp"), env=env)
                self.run_ok("batch", host_path(source), "--out", host_path(out), env=env)
                result = self.run_fails("convert", host_path(source), host_path(out + "-h.bmp"),
                                        "--handle", "default", env=env)
                self.assertIn(refusal, text(result))

class SettingsReplies(KohostTest):
    def env(self):
        return {"KOHOST_STORE": host_path(self.file("settings.txt"))}

    def test_values_other_than_0_or_1_are_refused_before_the_module(self):
        self.run_ok("settings", "set", "bmp/enablerle", "1", env=self.env())
        for value in ("0x1", "abc", "", "2", "01", " 1"):
            result = self.run_fails("settings", "set", "bmp/enablerle", value, status=2,
                                    env=self.env())
            self.assertIn(f"bmp/enablerle takes 0 or 1, not '{value}'", text(result))
        self.assertIn("default/bmp/enablerle=1", store_lines(self.file("settings.txt")))

    def test_the_reply_gives_the_value_stored(self):
        for value in ("1", "0"):
            out = self.run_ok("settings", "set", "bmp/force24bpp", value, "--prefix", "p",
                              env=self.env()).stdout.decode().replace("\r\n", "\n")
            self.assertEqual(out, f'bmp/force24bpp = {value}, saved under "p"\n')
            self.assertIn(f"p/bmp/force24bpp={value}", store_lines(self.file("settings.txt")))

    def test_an_unknown_name_still_gets_the_modules_message(self):
        result = self.run_fails("settings", "set", "enablerle", "1", env=self.env())
        self.assertIn("name='enablerle'?", text(result))

    def test_a_handle_with_nothing_stored_says_the_defaults_are_used(self):
        source, output = self.file("in.bmp"), self.file("out.bmp")
        with open(source, "wb") as f:
            f.write(bmp24(4, 3))
        result = self.run_ok("convert", host_path(source), host_path(output), "--handle", "nosuch",
                             env=self.env())
        self.assertIn('nothing is stored under "nosuch"; the default settings are used',
                      text(result))
        shown = self.run_ok("settings", "--path", "nosuch", env=self.env()).stdout.decode()
        self.assertIn('nothing is stored under "nosuch"', shown)
        self.run_ok("settings", "set", "bmp/enablerle", "1", "--path", "kept", env=self.env())
        result = self.run_ok("convert", host_path(source), host_path(output), "--handle", "kept",
                             "--force", env=self.env())
        self.assertNotIn("nothing is stored", text(result))


class Temporaries(KohostTest):
    def picture(self, name="in.bmp", width=4, height=3):
        path = self.file(name)
        with open(path, "wb") as f:
            f.write(bmp24(width, height) if width * height < 10000 else large_bmp(width, height))
        return path

    def test_the_sweep_removes_only_kohosts_stale_temporaries(self):
        out = self.file("out")
        os.makedirs(out)
        keep = [".notes.2024-01.part", ".photo.bmp.12345-1.part", ".hidden.part"]
        if not ON_WINDOWS:  # a live writer's; under wine this test has no Windows process number
            keep.append(f".mine.bmp.kohost-{os.getpid()}-0.part")
        stale = ".old.bmp.kohost-999999999-3.part"
        for name in keep + [stale]:
            with open(os.path.join(out, name), "w") as f:
                f.write("x")
        self.run_ok("--no-store", "batch", host_path(self.picture()), "--out", host_path(out))
        self.assertEqual(sorted(os.listdir(out)), sorted(keep + ["in.bmp"]))

    def test_names_up_to_255_bytes_are_written(self):
        source = self.picture()
        for length in (240, 241, 250, 255):
            name = "n" * (length - 4) + ".bmp"
            self.run_ok("--no-store", "convert", host_path(source), host_path(self.file(name)))
            with open(self.file(name), "rb") as f:
                self.assertEqual(f.read(2), b"BM")
        self.assertEqual([n for n in os.listdir(self.work) if n.endswith(".part")], [])

    @unittest.skipIf(ON_WINDOWS, "file modes are Linux's")
    def test_a_replaced_output_keeps_its_mode_and_a_new_one_follows_the_umask(self):
        source, output = self.picture(), self.file("out.bmp")
        self.run_ok("--no-store", "convert", source, output)
        os.chmod(output, 0o600)
        self.run_ok("--no-store", "convert", source, output, "--force")
        self.assertEqual(stat.S_IMODE(os.stat(output).st_mode), 0o600)
        fresh = self.file("fresh.bmp")
        subprocess.run(["sh", "-c", 'umask 077 && exec "$@"', "sh", KOHOST, "--no-store",
                        "convert", source, fresh], check=True, capture_output=True)
        self.assertEqual(stat.S_IMODE(os.stat(fresh).st_mode), 0o600)

    def wait_for_temporary(self, folder, process, seconds=60):
        """The first kohost temporary file that shows in FOLDER while PROCESS runs."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and process.poll() is None:
            for name in os.listdir(folder):
                if name.endswith(".part"):
                    return name
            time.sleep(0.001)
        return None

    def wait_for_output(self, folder, process, seconds=60):
        """The first finished file that shows in FOLDER while PROCESS runs."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and process.poll() is None:
            for name in os.listdir(folder):
                if not name.endswith(".part"):
                    return name
            time.sleep(0.001)
        return None

    @unittest.skipIf(ON_WINDOWS, "signals are Linux's")
    def test_an_interrupted_convert_removes_its_temporary(self):
        source = self.picture("large.bmp", 4000, 3000)
        for sig in (signal.SIGTERM, signal.SIGINT):
            out = self.file(f"out-{sig.name}")
            os.makedirs(out)
            for attempt in range(20):
                process = subprocess.Popen([KOHOST, "--no-store", "convert", source,
                                            os.path.join(out, "large.bmp"), "--force"],
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                name = self.wait_for_temporary(out, process)
                if name is None:  # finished before it was seen; try again
                    process.wait()
                    continue
                self.assertRegex(name, TEMPORARY)
                process.send_signal(sig)
                self.assertEqual(process.wait(timeout=60), -sig)
                self.assertEqual([n for n in os.listdir(out) if n.endswith(".part")], [])
                break
            else:
                self.fail("never caught a convert while it wrote")

    def contents(self, folder):
        """Each file directly in FOLDER by name, with its bytes."""
        found = {}
        for name in sorted(os.listdir(folder)):
            if os.path.isdir(os.path.join(folder, name)):
                continue
            with open(os.path.join(folder, name), "rb") as f:
                found[name] = f.read()
        return found

    def test_no_sync_writes_the_same_complete_files_and_leaves_nothing_behind(self):
        # Unflushed outputs take every path a flushed one does: new, replaced, and in a
        # folder below the output folder; their bytes are the flushed outputs' own.
        tree = self.file("in")
        os.makedirs(os.path.join(tree, "sub"))
        for name, (width, height) in {"a.bmp": (40, 30), "b.bmp": (3, 5),
                                      os.path.join("sub", "c.bmp"): (300, 200)}.items():
            with open(os.path.join(tree, name), "wb") as f:
                f.write(bmp24(width, height) if width * height < 10000 else large_bmp(width, height))
        from PIL import Image
        Image.new("RGB", (33, 17), (200, 30, 90)).save(os.path.join(tree, "d.png"))
        synced, unsynced = self.file("synced"), self.file("unsynced")
        self.run_ok("--no-store", "batch", "-r", host_path(tree), "--out", host_path(synced))
        for extra in ([], ["--force"]):  # a new output, then one that replaces it
            result = self.run_ok("--no-store", "batch", "-r", host_path(tree), "--out",
                                 host_path(unsynced), "--no-sync", *extra)
            self.assertIn("converted 4 of 4 files", result.stdout.decode())
            for folder in ("", "sub"):
                with self.subTest(extra=extra, folder=folder):
                    self.assertEqual(self.contents(os.path.join(unsynced, folder)),
                                     self.contents(os.path.join(synced, folder)))
        single = self.file("single.bmp")
        for extra in ([], ["--force"]):
            self.run_ok("--no-store", "convert", host_path(os.path.join(tree, "d.png")),
                        host_path(single), "--no-sync", *extra)
        self.assertEqual(self.contents(self.work)["single.bmp"],
                         self.contents(synced)["d.bmp"])
        left = [n for _, _, files in os.walk(self.work) for n in files if n.endswith(".part")]
        self.assertEqual(left, [])

    @unittest.skipIf(ON_WINDOWS, "signals are Linux's")
    def test_a_second_interrupt_stops_a_batch_at_once_without_temporaries(self):
        folder = self.file("large")
        os.makedirs(folder)
        picture = large_bmp(3000, 2000)
        for i in range(40):
            with open(os.path.join(folder, f"p{i:02}.bmp"), "wb") as f:
                f.write(picture)
        # --force writes through named temporaries; a new output may have no name
        # until it is complete, so that batch is caught once its first file is out.
        # Unflushed outputs are finished on the converting threads, not the flushing ones.
        for replace, sync in ((True, []), (False, []), (True, ["--no-sync"]), (False, ["--no-sync"])):
            for attempt in range(10):
                out = self.file(f"out-{replace}{''.join(sync)}-{attempt}")
                os.makedirs(out)
                process = subprocess.Popen([KOHOST, "--no-store", "batch", folder, "--out", out, "-j", "4"]
                                           + (["--force"] if replace else []) + sync,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                if replace:
                    self.assertIsNotNone(self.wait_for_temporary(out, process))
                else:
                    self.assertIsNotNone(self.wait_for_output(out, process))
                process.send_signal(signal.SIGINT)
                time.sleep(0.01)
                process.send_signal(signal.SIGINT)
                _, err = process.communicate(timeout=60)
                names = os.listdir(out)
                self.assertEqual([n for n in names if n.endswith(".part")], [])
                self.assertLess(len(names), 40)
                for name in names:
                    with open(os.path.join(out, name), "rb") as f:
                        self.assertEqual(len(f.read()), len(picture), name)
                if process.returncode == 130:  # the files in hand were done before the second
                    continue
                self.assertEqual(process.returncode, -signal.SIGINT, err.decode())
                self.assertIn("stopped at once", err.decode())
                break
            else:
                self.fail(f"the files in hand were always done before the second interrupt {sync}")


class OutputLinks(KohostTest):
    @unittest.skipIf(ON_WINDOWS, "wine shows a Linux link as the file it points to")
    def test_a_link_as_the_output_stays_and_its_file_is_replaced(self):
        source = self.file("in.bmp")
        with open(source, "wb") as f:
            f.write(bmp24(3, 2))
        os.makedirs(self.file("pictures"))
        target = self.file("pictures", "kept.bmp")
        with open(target, "wb") as f:
            f.write(b"old")
        os.chmod(target, 0o640)
        link = self.file("link.bmp")
        os.symlink(target, link)
        result = self.run_fails("--no-store", "convert", source, link)
        self.assertIn("link.bmp exists; give --force", text(result))
        self.run_ok("--no-store", "convert", source, link, "--force")
        self.assertTrue(os.path.islink(link))
        with open(target, "rb") as f:
            self.assertEqual(f.read(2), b"BM")
        self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), 0o640)
        self.assertEqual(os.listdir(self.file("pictures")), ["kept.bmp"])
        # A link to nothing is named as such, --force or not.
        os.symlink(self.file("pictures", "none.bmp"), self.file("dangling.bmp"))
        for force in ([], ["--force"]):
            result = self.run_fails("--no-store", "convert", source, self.file("dangling.bmp"),
                                    *force)
            self.assertIn("is a symbolic link to", text(result))
            self.assertIn("which does not exist", text(result))


class NamesAndWildcards(KohostTest):
    # wine turns the Unix command line into wide text through the locale's character set.
    UTF8 = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}

    def picture(self, *parts):
        return super().picture(*parts, data=bmp24(5, 4))

    def test_names_beyond_ascii_are_read_and_written_whole(self):
        source = self.picture("图像", "图像.bmp")
        output = self.file("输出 é.bmp")
        result = self.run_ok("--no-store", "convert", host_path(source), host_path(output), env=self.UTF8)
        self.assertIn("输出 é.bmp".encode(), result.stdout)
        with open(output, "rb") as f:
            self.assertEqual(f.read(2), b"BM")
        self.run_ok("--no-store", "info", host_path(output), env=self.UTF8)
        out = self.file("出")
        self.run_ok("--no-store", "batch", host_path(self.file("图像")), "--out", host_path(out),
                    env=self.UTF8)
        self.assertEqual(os.listdir(out), ["图像.bmp"])
        missing = self.run_fails("--no-store", "convert", host_path(self.file("无.bmp")),
                                 host_path(self.file("x.bmp")), env=self.UTF8)
        self.assertIn("无.bmp".encode(), missing.stderr)

    def test_outputs_differing_in_case_alone_clash_where_names_ignore_case(self):
        first, second = self.picture("a", "Pic.bmp"), self.picture("b", "pic.bmp")
        out = self.file("out")
        result = kohost("--no-store", "batch", host_path(first), host_path(second), "--out",
                        host_path(out))
        if ON_WINDOWS:
            self.assertEqual(result.returncode, 1, text(result))
            self.assertIn("would both become", text(result))
            self.assertEqual(text(result).count("FAILED"), 2, text(result))
            self.assertFalse(os.path.exists(out) and os.listdir(out))
        else:
            self.assertEqual(result.returncode, 0, text(result))
            self.assertEqual(sorted(os.listdir(out)), ["Pic.bmp", "pic.bmp"])

    @unittest.skipUnless(ON_WINDOWS, "on Linux the shell expands wildcards")
    def test_wildcards_are_expanded_as_windows_tools_do(self):
        for name in ("one.bmp", "two.bmp", "图.bmp", "skip.txt"):
            self.picture("in", name)
        out = self.file("out")
        self.run_ok("--no-store", "batch", host_path(self.file("in")) + "\\*.bmp", "--out",
                    host_path(out), env=self.UTF8)
        self.assertEqual(sorted(os.listdir(out)), sorted(["one.bmp", "two.bmp", "图.bmp"]))
        result = self.run_fails("--no-store", "batch", host_path(self.file("in")) + "\\*.gif",
                                "--out", host_path(out), status=2)
        self.assertIn("*.gif: the wildcard matches no file", text(result))


if __name__ == "__main__":
    main()
