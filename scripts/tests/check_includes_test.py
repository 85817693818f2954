#!/usr/bin/env python3
"""scripts/check-includes on a fixture tree: a dialog that includes a widget (allowed) and a panel
(forbidden) must fail, listing the panel's include and nothing else."""

import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
checker = os.path.join(here, "..", "check-includes")
fixture = os.path.join(here, "check-includes")

run = subprocess.run([sys.executable, checker, "--root", fixture], capture_output=True, text=True)
lines = run.stdout.splitlines()
expected = ("products/kestova/src/ui/dialogs/dialog.hpp:4: ui/dialogs includes ui/panels/panel.hpp "
            "(ui/dialogs and ui/panels do not include each other)")
failures = []
if run.returncode != 1:
    failures.append(f"exit code {run.returncode}, expected 1")
if lines != [expected]:
    failures.append("listed:\n  " + "\n  ".join(lines) + "\nexpected:\n  " + expected)
if failures:
    print("\n".join(failures) + ("\nstderr:\n" + run.stderr if run.stderr else ""))
    sys.exit(1)
print("check-includes: the forbidden include is listed, the allowed one is not")
