# SPDX-License-Identifier: MIT
"""What Ctrl-C does to kohost, the same on Linux and Windows: a conversion ends with the
shell's status for the signal, and a signal that was ignored when kohost started (a
command run with '&' from a script) stays ignored."""
import signal
import subprocess
import tempfile
import time
import unittest

from kohost_harness import KOHOST, ON_WINDOWS, WINE, KohostTest, bmp24, host_path, main


class Interruptions(KohostTest):
    def start_convert_from_a_pipe(self, preexec_fn=None):
        """kohost converting standard input, which the test holds open: kohost waits in
        its read until the test writes."""
        command = ([WINE] if ON_WINDOWS else []) + [
            KOHOST, "--no-store", "convert", "-", host_path(self.file("out.bmp"))]
        # Output through files: wine's helper processes keep a pipe open after kohost.exe ends.
        self.err = tempfile.TemporaryFile()
        self.addCleanup(self.err.close)
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=self.err, preexec_fn=preexec_fn)
        time.sleep(3 if ON_WINDOWS else 0.5)  # started and waiting in its read
        return process

    def stderr(self):
        self.err.seek(0)
        return self.err.read().decode(errors="replace")

    def test_ctrl_c_ends_a_conversion_with_the_shells_status(self):
        process = self.start_convert_from_a_pipe()
        process.send_signal(signal.SIGINT)
        process.wait(timeout=60)
        # 130 is 128 + SIGINT; a Linux parent sees the signal itself.
        self.assertEqual(process.returncode, 130 if ON_WINDOWS else -signal.SIGINT, self.stderr())

    @unittest.skipIf(ON_WINDOWS, "a Windows console has no ignored signals to inherit")
    def test_an_interruption_ignored_on_entry_stays_ignored(self):
        ignore = lambda: (signal.signal(signal.SIGINT, signal.SIG_IGN),
                          signal.signal(signal.SIGTERM, signal.SIG_IGN))
        process = self.start_convert_from_a_pipe(preexec_fn=ignore)
        process.send_signal(signal.SIGINT)
        process.send_signal(signal.SIGTERM)
        time.sleep(0.3)
        self.assertIsNone(process.poll(), self.stderr())
        process.communicate(bmp24(4, 3), timeout=60)
        self.assertEqual(process.returncode, 0, self.stderr())


if __name__ == "__main__":
    main()
