"""scripts/run.sh as a user runs it: from a directory of their own, in a terminal. TQ starts in
that directory, so the File Manager lists it, not the repository."""

import os
import shutil
import sys
import tempfile

from tmux_pane import Pane


def main(root, build):
    top = tempfile.mkdtemp(prefix="tqrun")
    work = os.path.join(top, "caller")
    os.mkdir(work)
    with open(os.path.join(work, "hello.txt"), "w") as f:
        f.write("hello\n")
    pane = Pane(f"TQ_BUILD_DIR='{build}' bash '{root}/scripts/run.sh'", work)
    try:
        pane.wait_text("Press <F2> to pop up File Manager", timeout=300)
        pane.keys("F2")
        pane.wait_text("HELLO.TXT")
        text = pane.text()
        failures = []
        # The temporary directory above it may be shown under an alias; its own name is 8.3.
        if "\\CALLER\\ " not in text:
            failures.append(f"the Directory line does not end in CALLER:\n{text}")
        if "README.MD" in text:
            failures.append("the repository is listed instead of the caller's directory")
        pane.keys("Escape")
        pane.wait_text("Press <F2>")
        pane.keys("Escape")
        for f in failures:
            print("FAIL:", f)
        print(f"run.sh: {0 if failures else 1} passed, {len(failures)} failed")
        return 1 if failures else 0
    finally:
        pane.close()
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
