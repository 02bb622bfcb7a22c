"""scripts/run.sh as a user runs it: from a directory of their own, in a terminal. TQ starts in
that directory, so the File Manager lists it, not the repository. The script builds in a build
directory of this test's own (never the one the other tests run from) and installs no package."""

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
    # The package tools, as they would be called, leave a mark instead.
    stubs = os.path.join(top, "stubs")
    os.mkdir(stubs)
    marks = os.path.join(top, "package-calls")
    for tool in ("apt-get", "apt", "sudo", "dpkg-query"):
        path = os.path.join(stubs, tool)
        with open(path, "w") as f:
            f.write(f"#!/bin/sh\necho \"$0 $*\" >>'{marks}'\nexit 1\n")
        os.chmod(path, 0o755)
    pane = Pane(f"PATH='{stubs}':\"$PATH\" TQ_BUILD_DIR='{build}' TQ_NO_DEPS=1 "
                f"CMAKE_BUILD_PARALLEL_LEVEL=4 bash '{root}/scripts/run.sh'", work)
    try:
        # The first run builds the program in that directory.
        pane.wait_text("Press <F2> to pop up File Manager", timeout=540)
        pane.keys("F2")
        pane.wait_text("HELLO.TXT")
        text = pane.text()
        failures = []
        # The temporary directory above it may be shown under an alias; its own name is 8.3.
        if "\\CALLER\\ " not in text:
            failures.append(f"the Directory line does not end in CALLER:\n{text}")
        if "README.MD" in text:
            failures.append("the repository is listed instead of the caller's directory")
        if os.path.exists(marks):
            with open(marks) as f:
                failures.append(f"run.sh called the package tools:\n{f.read()}")
        if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
            failures.append(f"run.sh did not build in {build}")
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
