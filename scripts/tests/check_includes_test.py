#!/usr/bin/env python3
"""scripts/check-includes on a fixture tree that holds one include of each kind the table forbids
beside allowed ones: it must fail, listing exactly the forbidden includes and the folder the table
does not name.

Allowed in the fixture: a dialog on a widget below it, the platform on storage, the kit on the GUI
library, the GUI library's test on the kit's test fixture, a developer program on the interface and
the kit. Forbidden: each line of EXPECTED."""

import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
checker = os.path.join(here, "..", "check-includes")
fixture = os.path.join(here, "check-includes")

EXPECTED = [
    "cores/gui-core/include/gui_core/ui.hpp:4: cores/gui-core/include/gui_core includes ecomp_testkit/harness.hpp "
    "(cores/gui-core stands below cores/ecomp-core/testkit)",
    "cores/gui-core/tests/ui_test.cpp:2: cores/gui-core/tests includes ecomp/theme.hpp "
    "(cores/gui-core stands below cores/ecomp-core)",
    "engines/kestova-engine/src/domain/rack.hpp:4: engines/kestova-engine/src/domain includes backend/chain.hpp "
    "(engines/kestova-engine/src/domain stands below engines/kestova-engine/src/backend)",
    "products/kestova/src/app/core/model.hpp:4: app/core includes ecomp/theme.hpp (app/core includes nothing of the kit)",
    "products/kestova/src/extra/thing.hpp: extra stands on no floor of the layer table (scripts/check-includes)",
    "products/kestova/src/platform/audio/engine.hpp:4: platform/audio includes app/core/model.hpp "
    "(platform/audio stands below app/core)",
    "products/kestova/src/platform/editor/window.cpp:2: platform/editor includes travesty/view.h "
    "(only plugin/vst3 and the test hosts include a VST3 header)",
    "products/kestova/src/ui/dialogs/dialog.hpp:4: ui/dialogs includes ui/panels/panel.hpp "
    "(ui/dialogs and ui/panels do not include each other)",
]

run = subprocess.run([sys.executable, checker, "--root", fixture], capture_output=True, text=True)
lines = run.stdout.splitlines()
failures = []
if run.returncode != 1:
    failures.append(f"exit code {run.returncode}, expected 1")
if lines != EXPECTED:
    failures.append("listed:\n  " + "\n  ".join(lines) + "\nexpected:\n  " + "\n  ".join(EXPECTED))
if failures:
    print("\n".join(failures) + ("\nstderr:\n" + run.stderr if run.stderr else ""))
    sys.exit(1)
print("check-includes: every forbidden include is listed, no allowed one")
