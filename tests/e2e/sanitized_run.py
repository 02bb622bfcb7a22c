"""One session of a tq built with AddressSanitizer and UndefinedBehaviorSanitizer, in tmux at
80 x 25, as a person would have it: the banner, F2, V on a file and Esc, a file marked and
copied into a directory, Esc, Esc. It passes when tq ends with status 0, the copy is whole and
neither sanitizer wrote a report (they write to files here, since the terminal is tq's).

    sanitized_run.py PATH_TO_SANITIZED_TQ
"""

import os
import pathlib
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_pane import Checks, Pane  # noqa: E402

BANNER = "Press <F2> to pop up File Manager, <Esc> to Exit"


def main():
    tq = os.path.abspath(sys.argv[1])
    checks = Checks("sanitized run")
    with tempfile.TemporaryDirectory(prefix="tq-sanitized-") as work:
        work = pathlib.Path(work)
        drive = work / "files"
        (drive / "sub").mkdir(parents=True)
        text = "".join(f"line {n}\n" for n in range(1, 2001))
        (drive / "notes.txt").write_text(text)
        reports = work / "reports"
        reports.mkdir()
        env = {
            "ASAN_OPTIONS": "detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:"
                            f"log_path={reports}/asan",
            "UBSAN_OPTIONS": f"print_stacktrace=1:halt_on_error=1:log_path={reports}/ubsan",
        }

        # A tq without the sanitizers would pass the rest without proving anything.
        probe = subprocess.run([tq, "--version"], capture_output=True, text=True,
                               env={**os.environ, "ASAN_OPTIONS": "help=1"})
        checks("Available flags for AddressSanitizer" in probe.stderr,
               f"{tq} is not built with AddressSanitizer")
        checks(b"__ubsan_handle_" in pathlib.Path(tq).read_bytes(),
               f"{tq} is not built with UndefinedBehaviorSanitizer")

        exit_file = work / "exit.txt"  # the shell creates it, then writes the status
        pane = Pane(f"'{tq}'; echo $? > '{exit_file}'; exec sleep 600", drive, env=env)
        def ended():
            return exit_file.exists() and exit_file.read_text().strip()

        def wait_text(needle):
            # A tq that a sanitizer stopped is not waited for.
            pane.wait_for(lambda: needle in pane.text() or ended(), repr(needle), timeout=20)
            if needle not in pane.text():
                raise AssertionError(f"tq ended before {needle!r}, status {ended()}")

        try:
            wait_text(BANNER)
            pane.keys("F2")
            wait_text("NOTES.TXT")
            pane.keys("V")
            wait_text("NOTES.TXT  Page: 1 of")
            checks(pane.rows()[0].startswith("line 1"), f"the viewer's first row: {pane.rows()[0]!r}")
            pane.keys("Escape")
            wait_text("File Spec:")
            pane.keys("A", "C")
            wait_text("Dest Path:")
            pane.keys("SUB", "Enter")
            wait_text("File Spec:")
            pane.keys("Escape")
            pane.wait_for(lambda: "Bytes Free" not in pane.text(), "the banner screen back",
                          timeout=10)
            pane.keys("Escape")
            pane.wait_for(ended, "the end of tq", timeout=20)
            status = exit_file.read_text().strip()
            checks(status == "0", f"tq ended with status {status}, not 0")
        except AssertionError as e:
            checks(False, str(e))
        finally:
            pane.close()

        copy = drive / "sub" / "notes.txt"
        checks(copy.exists() and copy.read_text() == text, "the copy in SUB is missing or not whole")
        for report in sorted(reports.iterdir()):
            checks(False, f"a sanitizer report, {report.name}:\n{report.read_text()}")
    return checks.result()


if __name__ == "__main__":
    sys.exit(main())
